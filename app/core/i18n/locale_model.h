#pragma once

#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "async/async_result.h"
#include "core/listenable.h"
#include "country_choice.h"
#include "placeholders.h"
#include "translation_source.h"

class QWidget;

namespace mirrow::app {

class PreferencesStore;
class SectionMarks;

// Language to its table.
using TranslationTables = QHash<QString, TranslationTable>;
// Language to (category to list of item maps).
using WebContents = QHash<QString, QVariantMap>;
using LocaleErrorCallback = std::function<void(std::exception_ptr)>;

// The interface language, the translation tables of both languages (built-in ones with the service's over
// them), the web contents of each language and the country choice. One instance serves the whole execution
// context (the UI has one, a background job its own); every text a user sees is looked up through it.
// Listeners are told after every change.
class LocaleModel : public Listenable {
    Q_OBJECT
public:
    // What a language switch and a table change start in other parts of the app. Each may stay empty.
    struct Hooks {
        // Sets the main window's title to appDisplayName(); by default through the platform's window manager.
        std::function<void(LocaleModel &)> setWindowTitle;
        std::function<void()> refreshTrayMenu;
        // Rebuilds the configuration at once from the one cached for the language, when there is one.
        std::function<void(const QString &language)> applyCachedConfig;
        // The configuration refresh after a switch: at most a minute old, else the cached one re-applied.
        std::function<QCoro::Task<>()> refreshConfig;
        std::function<void(QWidget *context)> refreshRegionNames;
        // Ends the signed-in session for an invalid-session error; false when no root screen is mounted.
        std::function<bool(std::exception_ptr error, const LocaleErrorCallback &onError)> handleInvalidSession;
        // Once, when the first translations refresh has ended.
        std::function<void()> translationsFirstReady;
    };

    struct Options {
        std::optional<QString> forcedLanguage;
        std::shared_ptr<PreferencesStore> preferences;
        QString systemLocaleName;  // such as "zh_Hans_CN"
        QString installSource;

        // From "--lang=", the locator's preferences, the system locale and the identity.
        static Options fromApp();
    };

    // The single instance; the first use creates it and starts loading the built-in tables.
    static LocaleModel &instance();
    // Drops the instance so the next use creates a new one (tests).
    static void resetInstance();

    explicit LocaleModel(Options options, QObject *parent = nullptr);
    ~LocaleModel() override;

    const QString &language() const { return m_language; }
    static QList<QLocale> supportedLocales();
    static bool isSupported(const QString &language);
    const QStringList &appNameKeys() const { return m_appNameKeys; }
    const TranslationTables &serverTables() const { return m_serverTables; }
    // Both languages' tables; one not yet loaded is loaded first.
    const TranslationTables &tables() const;
    // One language's table (the one shown unless named), loaded first if it was not yet.
    TranslationTable table(const std::optional<QString> &language = std::nullopt) const;
    const WebContents &topSites() const { return m_topSites; }
    const WebContents &faqs() const { return m_faqs; }
    void setTopSites(const QString &language, const QVariantMap &categories);
    void setFaqs(const QString &language, const QVariantMap &categories);
    // Completes when the start language's built-in table is loaded.
    const AsyncEvent &ready() const { return m_ready; }
    // Completes when the first translations refresh has ended, whatever its outcome.
    const AsyncEvent &translationsReady() const { return m_translationsReady; }

    Hooks &hooks() { return m_hooks; }
    void setTranslationSource(std::shared_ptr<TranslationSource> source) { m_source = std::move(source); }
    void setSectionMarks(std::shared_ptr<SectionMarks> marks) { m_marks = std::move(marks); }

    // The text of `key` in `language` (default: the current one) of `tables` (default: the model's), with its
    // placeholders filled. A missing text gives the fallback unchanged, else the key itself.
    QString translate(const QString &key, const std::optional<QString> &fallback = std::nullopt,
                      const Placeholders &placeholders = {}, const std::optional<QString> &language = std::nullopt,
                      const TranslationTables *tables = nullptr) const;
    // The first of `keys` that the current language holds, through translate; else the fallback, else the
    // last key unfilled (empty for no keys).
    QString translateFirst(const QStringList &keys, const std::optional<QString> &fallback = std::nullopt,
                           const Placeholders &placeholders = {}, const TranslationTables *tables = nullptr) const;
    QString appDisplayName() const;
    QLocale localeOf() const;

    QCoro::Task<> loadBuiltInTranslations(QString language);
    QCoro::Task<> refreshTranslations(std::optional<QString> language = std::nullopt,
                                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // The language page's switch: ignored for the current or an unsupported language.
    void setLanguage(const QString &language, QWidget *context,
                     const std::function<void(const QString &)> &onSwitched = {});
    void applyLanguage(const QString &language);

    const QString &chosenCountry() const;
    const QString &detectedCountry() const;
    bool countryAutomatic() const;
    void setDetectedCountry(const QString &code);
    void setChosenCountry(const QString &code);
    // The country page's switch between automatic and manual.
    void setCountryAutomatic(bool automatic);
    void saveCountryCode();
    QString countryDisplayName(const QLocale &locale) const;

    void handleLocaleModelError(std::exception_ptr error, const LocaleErrorCallback &onError = {});

private:
    void loadCountryChoice() const;
    // Reads the built-in table of `language` under the entries already held; false when it has none.
    bool mergeBuiltInTable(const QString &language) const;
    // The built-in table of a supported language, loaded at its first use.
    void ensureBuiltInTable(const QString &language) const;
    void refreshWindowTexts();
    bool translationDue(const QString &language) const;
    void setTranslationInFlight(bool inFlight);
    void storePreference(const QString &key, const QString &value);

    Options m_options;
    QString m_language = QStringLiteral("en");
    QStringList m_appNameKeys;
    TranslationTables m_serverTables;
    // Filled as the tables are first read: the start language's at once, the other one at its first use.
    mutable TranslationTables m_tables;
    mutable QSet<QString> m_builtInLoaded;
    WebContents m_topSites;
    WebContents m_faqs;
    AsyncEvent m_ready;
    AsyncEvent m_translationsReady;
    Hooks m_hooks;
    std::shared_ptr<TranslationSource> m_source;
    std::shared_ptr<SectionMarks> m_marks;
    bool m_translationInFlight = false;
    mutable std::optional<CountryChoice> m_country;
};

// The model provided above `context`; there is one per execution context, so this is always the instance.
LocaleModel &localeModelOf(const QWidget *context = nullptr);

// The language page's handler: switches and logs "lang_code_switch" (also when nothing changed).
void switchLanguage(QWidget *context, const QString &language,
                    const std::function<void(const QString &)> &onSwitched = {});

// translate and translateFirst of this execution context's model.
QString translate(const QString &key, const std::optional<QString> &fallback = std::nullopt,
                  const Placeholders &placeholders = {});
QString translateFirst(const QStringList &keys, const std::optional<QString> &fallback = std::nullopt,
                       const Placeholders &placeholders = {});

// A configuration value in the current language: a map's entry for the language, else its "cn" entry, else
// empty; none is empty; anything else in its text form.
QString localizedValue(const QVariant &value);

}  // namespace mirrow::app
