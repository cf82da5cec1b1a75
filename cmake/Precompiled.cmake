# Precompiled headers. The Qt, QCoro and standard headers most files include take most of each object's
# compile time, so every target that includes Qt uses one of a few shared precompiled headers. Each is built
# once by a small owner target here and reused (REUSE_FROM) by the targets whose compile flags match it.
#
# GCC takes a precompiled header only when it was made with the same position-independence setting and
# when every macro defined at its making is also defined where it is used. Qt6::Core asks every target that
# links it for -fPIC, after CMake's -fPIE for executables, so executables and libraries compile alike and
# share one header. The owners define only what every Qt target defines (Qt6::Core's macros) and see the
# other modules through their include folders alone.

set(MIRROW_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QVariant>
  <QtCore/QVariantMap> <QtCore/QList> <QtCore/QHash> <QtCore/QSet> <QtCore/QJsonObject> <QtCore/QJsonArray>
  <QtCore/QJsonDocument> <QtCore/QJsonValue> <QtCore/QTimer> <QtCore/QPointer> <QtCore/QDateTime>
  <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QUrl> <QtCore/QCoreApplication>
  <QtCore/QRegularExpression> <QtCore/QMutex> <QtCore/QDebug>
  <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QVBoxLayout>
  <qcoro/qcorotask.h>
  <memory> <functional> <optional> <vector> <chrono> <stdexcept>)

# The tests add GoogleTest and the Qt classes they use most.
set(MIRROW_PCH_TEST_HEADERS ${MIRROW_PCH_HEADERS}
  <gtest/gtest.h> <gmock/gmock.h>
  <QtCore/QTemporaryDir> <QtCore/QElapsedTimer> <QtCore/QProcess> <QtCore/QThread> <QtWidgets/QApplication>)

# mirrow_test_code(<target>): the target is the tests' own code (MIRROW_TEST_CODE_OPTIONS). Its shared
# header is made with the same options, since GCC takes one only when the optimisation matches. The C
# library's fortified calls need optimisation, so the tests' own unoptimised code goes without them (the
# release flags ask for them everywhere).
function(mirrow_test_code target)
  target_compile_options(${target} PRIVATE ${MIRROW_TEST_CODE_OPTIONS} -U_FORTIFY_SOURCE)
endfunction()

# One owner per header set: mirrow-pch[-tests]. It takes the macros of `defining` (libraries every user
# of it links), and only the include folders of the rest.
function(mirrow_pch_owner owner headers defining)
  add_library(${owner} OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled_owner.cpp)
  set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${owner} PRIVATE ${defining})
  foreach(module Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core GTest::gtest GTest::gmock)
    target_include_directories(${owner} SYSTEM PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  mirrow_warnings(${owner})
  if(owner MATCHES "-tests$")
    mirrow_test_code(${owner})
  endif()
  target_precompile_headers(${owner} PRIVATE ${headers})
endfunction()

mirrow_pch_owner(mirrow-pch "${MIRROW_PCH_HEADERS}" Qt6::Core)
# Every test links GoogleTest, whose package defines GTEST_HAS_PTHREAD.
mirrow_pch_owner(mirrow-pch-tests "${MIRROW_PCH_TEST_HEADERS}" "Qt6::Core;GTest::gtest")

# mirrow_pch(<target> [TESTS]): the target reuses the shared precompiled header of its code, the tests' with
# TESTS. The target links Qt6::Core (its -fPIC is what lets an executable share the header).
function(mirrow_pch target)
  cmake_parse_arguments(P "TESTS" "" "" ${ARGN})
  set(owner mirrow-pch)
  if(P_TESTS)
    set(owner ${owner}-tests)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()
