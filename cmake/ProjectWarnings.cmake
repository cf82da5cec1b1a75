# Warnings for the project's own targets; third-party headers come in as system includes.
function(mirrow_warnings target)
  # -Wshadow=local is GCC's narrower shadow warning; clang has no such level and would warn on each file.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
                                           -Wnon-virtual-dtor -Wno-missing-field-initializers)
  # QCoro 0.8's headers trip -Wpedantic on a few constructs; they are not ours.
  target_compile_options(${target} PRIVATE -Wno-extra-semi)
endfunction()

# Precompiled Qt headers shared by the big targets keep a 2-core build short.
function(mirrow_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtCore/QJsonObject> <QtCore/QJsonArray>
    <QtCore/QJsonDocument> <QtCore/QTimer> <QtCore/QPointer> <QtCore/QDateTime> <QtCore/QHash>
    <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QVBoxLayout>
    <qcoro/qcorotask.h> <memory> <functional> <optional> <vector>)
endfunction()
