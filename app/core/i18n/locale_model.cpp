/*
 * Keeps the interface texts, the language and the country of one thread, and tells listeners when
 * they change. Texts come from built-in JSON resources and from a service; both merge into
 * m_tables, where the service's entries win in either order of arrival. The constructor picks the
 * language and reads its table; setLanguage() switches with what is at hand, notifies, then
 * fetches newer texts in detached tasks. Those tasks hold a QPointer and test it after waiting,
 * since the model may be gone by then. The country is read from the preferences at its first use.
 */
#include "locale_model.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
// Whitespace and plain runs of text are skipped 16 bytes at a time.
#define RAPIDJSON_SSE2
#include <rapidjson/reader.h>

#include "core/analytics/analytics_service.h"
#include "core/app_error.h"
#include "core/boot_stage.h"
#include "core/guarded_scope.h"
#include "core/values/text_forms.h"
#include "core/message_error.h"
#include "core/identity/app_identity.h"
#include "core/logs/caught.h"
#include "core/logs/log_shipping_agent.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "platform/platform_registry.h"
#include "platform/window_manager.h"
#include "section_marks.h"

namespace mirrow::app {
namespace {

const QString kEnglish = QStringLiteral("en");
const QString kChinese = QStringLiteral("zh_hans");
const QString kLangCodeKey = QStringLiteral("langCode");
const QString kCountryCodeKey = QStringLiteral("countryCode");
const QString kTranslationSection = QStringLiteral("translation");
const QString kNodeListSection = QStringLiteral("node_list");
// The built-in tables are resources at "lib/l10n/<language>.json".
const QString kBuiltInTablePath = QStringLiteral(":/lib/l10n/%1.json");

// Each execution context (thread) has its own model, as it has its own services.
std::unique_ptr<LocaleModel> &instanceSlot()
{
    thread_local std::unique_ptr<LocaleModel> model;
    return model;
}

std::optional<QString> preference(const std::shared_ptr<PreferencesStore> &store, const QString &key)
{
    // No store and a failed read both count as nothing stored.
    if (!store)
        return std::nullopt;
    try {
        return store->prefsGetString(key);
    } catch (...) {
        logCaught(QStringLiteral("Reading the language preference"));
        return std::nullopt;
    }
}

// The parameters are taken by value: the task runs detached, so the caller's key and value may be
// gone, and the shared pointer keeps the store alive until the write ends.
QCoro::Task<> writePreference(std::shared_ptr<PreferencesStore> store, QString key, QString value)
{
    try {
        co_await store->prefsSetString(key, value);
    } catch (...) {
        // Preference writes are best effort; the store retries platform errors itself.
        logCaught(QStringLiteral("Writing the language preference"));
    }
}

// The language of a system locale name such as zh_Hans_CN: any Chinese gives "zh_hans", anything else "en".
QString languageOfSystemLocale(const QString &name)
{
    return name.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower() == QLatin1String("zh")
               ? kChinese
               : kEnglish;
}

// Order is rank, since translateFirst() takes the first key present: "a|b" gives app_name_a|b,
// app_name_a, app_name_b, app_name_mirrow, app_name_vesk. A source without "|" appears both whole
// and as its one part, so duplicates are dropped.
QStringList appNameKeysFor(const QString &installSource)
{
    const QString prefix = QStringLiteral("app_name_");
    QStringList keys{prefix + installSource};
    for (const QString &part : installSource.split(QLatin1Char('|')))
        keys.append(prefix + part);
    keys.append(prefix + QStringLiteral("mirrow"));
    keys.append(prefix + QStringLiteral("vesk"));
    keys.removeDuplicates();
    return keys;
}

// Reads a flat JSON object of texts straight into a table, with no document built first: the start reads its
// language's table before the first frame, and a document of it cost three times the reading. Anything but
// texts inside the one object stops the reading.
class TableReader final : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TableReader> {
public:
    explicit TableReader(TranslationTable &table) : m_table(table) {}

    // Accepts the outermost object; a nested one finds the depth at 1, and the false return stops
    // the parser.
    bool StartObject() { return m_depth++ == 0; }
    bool EndObject(rapidjson::SizeType) { return --m_depth == 0; }
    bool Key(const char *text, rapidjson::SizeType length, bool)
    {
        m_key = QString::fromUtf8(text, qsizetype(length));
        return true;
    }
    bool String(const char *text, rapidjson::SizeType length, bool)
    {
        if (m_depth != 1)
            return false;
        m_table.insert(m_key, QString::fromUtf8(text, qsizetype(length)));
        return true;
    }
    // Called for what has no handler here: numbers, booleans, null and the start of an array.
    bool Default() { return false; }

private:
    TranslationTable &m_table;
    int m_depth = 0;
    QString m_key;
};

}  // namespace

// The texts are read in place, in `json`'s own bytes.
std::optional<TranslationTable> translationTableFromJson(QByteArray json)
{
    // The by-value parameter matters: parsing in place writes unescaped text over the input, and
    // data() gives a writable buffer that is detached from the caller's bytes.
    TranslationTable table;
    TableReader handler(table);
    rapidjson::Reader reader;
    // The text ends at its terminating zero, which a QByteArray always has.
    rapidjson::InsituStringStream stream(json.data());
    // The parser takes a zero byte as the end, so a zero within the data could hide what follows
    // it; comparing the position with the size turns such input away. A failure part way discards
    // the entries read so far.
    if (reader.Parse<rapidjson::kParseInsituFlag>(stream, handler).IsError() || stream.Tell() != size_t(json.size()))
        return std::nullopt;
    return table;
}

namespace {

void setTitleThroughWindowManager(LocaleModel &model)
{
    try {
        if (auto window = platform::registry().find<platform::WindowManager>())
            window->setTitle(model.appDisplayName());
    } catch (...) {
        // The window may not be ready yet; the next table change sets the title again.
        logCaught(QStringLiteral("Setting the window title"));
    }
}

// The error's own message: the service's message of an error envelope, the text of a refusal, else what the
// error says of itself.
QString errorMessage(const std::exception_ptr &error)
{
    // Rethrowing is the way to learn the type. Handlers are tried in order, so an error that is
    // both a MessageError and a std::exception gives its own message. The pointer must hold an
    // exception.
    try {
        std::rethrow_exception(error);
    } catch (const MessageError &carrier) {
        return carrier.ownMessage();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // Any other error carries no message of its own: the caller shows its general text.
        return {};
    }
}

}  // namespace

LocaleModel::Options LocaleModel::Options::fromApp()
{
    Options options;
    options.forcedLanguage = AppGlobals::forcedLanguage();
    auto &locator = ServiceLocator::instance();
    // Without a ready store the pointer stays null: the model then reads no stored choice and
    // writes none.
    if (locator.isReady<PreferencesStore>())
        options.preferences = locator.get<PreferencesStore>();
    options.systemLocaleName = QLocale::system().name();
    options.installSource = AppIdentity::clipboardSource();
    return options;
}

LocaleModel &LocaleModel::instance()
{
    auto &model = instanceSlot();
    // The slot stays empty until the constructor returns, so code run from the constructor must
    // use the model it is given; calling instance() there would build another.
    if (!model)
        model = std::make_unique<LocaleModel>(Options::fromApp());
    return *model;
}

void LocaleModel::resetInstance() { instanceSlot().reset(); }

LocaleModel::LocaleModel(Options options, QObject *parent) : Listenable(parent), m_options(std::move(options))
{
    // Must be set before the start table is loaded below, because that load ends in
    // refreshWindowTexts(), which calls this hook.
    m_hooks.setWindowTitle = setTitleThroughWindowManager;
    m_appNameKeys = appNameKeysFor(m_options.installSource);

    const std::optional<QString> stored = preference(m_options.preferences, kLangCodeKey);
    // A forced language outranks the stored one, even when it is unsupported: forced "fr" with
    // "zh_hans" stored and system en_US starts in "en".
    const QString candidate = m_options.forcedLanguage ? *m_options.forcedLanguage : stored.value_or(QString());
    const QString start = isSupported(candidate) ? candidate : languageOfSystemLocale(m_options.systemLocaleName);
    applyLanguage(start);

    // A language taken from the system locale on a first run is not stored, so it keeps following the system.
    const bool rewrite = stored ? *stored != m_language : m_options.forcedLanguage.has_value();
    // With "zh_hans" stored and "en" forced, "en" is written, so later starts without a forced
    // language keep it. A stored code that is not supported is replaced in the same way.
    if (rewrite)
        storePreference(kLangCodeKey, m_language);
    // applyLanguage() can return before it sets this, when the language is unchanged and analytics
    // already has it.
    AppIdentity::setLang(m_language);

    // Takes its values as parameters, not captures: parameters live in the coroutine's frame,
    // while captures would go with the lambda object.
    auto loadStartTable = [](QPointer<LocaleModel> self, QString language) -> QCoro::Task<> {
        co_await self->loadBuiltInTranslations(language);
        if (self)
            self->m_ready.set();
    };
    detach(loadStartTable(this, m_language));

    // The other language's table is read by nothing on the first screen, nor by anything else until that
    // language is asked for (a switch, a text in that language), which reads it then, in a millisecond or
    // so. On the UI thread it waits for that; a model of another thread loads it right away, since a later
    // load from its thread could meet a read from this one.
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        ensureBuiltInTable(m_language == kEnglish ? kChinese : kEnglish);
}

LocaleModel::~LocaleModel() = default;

QList<QLocale> LocaleModel::supportedLocales()
{
    return {QLocale(QLocale::English), QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::AnyTerritory)};
}

bool LocaleModel::isSupported(const QString &language) { return language == kEnglish || language == kChinese; }

void LocaleModel::setTopSites(const QString &language, const QVariantMap &categories)
{
    m_topSites.insert(language, categories);
}

void LocaleModel::setFaqs(const QString &language, const QVariantMap &categories) { m_faqs.insert(language, categories); }

QString LocaleModel::translate(const QString &key, const std::optional<QString> &fallback,
                               const Placeholders &placeholders, const std::optional<QString> &language,
                               const TranslationTables *tables) const
{
    // A caller's own tables stand alone, so the built-in one need not be read for them.
    if (!tables)
        ensureBuiltInTable(language.value_or(m_language));
    const TranslationTables &from = tables ? *tables : m_tables;
    const auto table = from.constFind(language.value_or(m_language));
    if (table != from.constEnd()) {
        const auto value = table->constFind(key);
        if (value != table->constEnd())
            return fillPlaceholders(*value, placeholders);
    }
    // The fallback is returned as it is, with placeholders left in; the table's text and, as the
    // last resort, the key itself have them filled.
    if (fallback)
        return *fallback;
    return fillPlaceholders(key, placeholders);
}

QString LocaleModel::translateFirst(const QStringList &keys, const std::optional<QString> &fallback,
                                    const Placeholders &placeholders, const TranslationTables *tables) const
{
    if (!tables)
        ensureBuiltInTable(m_language);
    const TranslationTables &from = tables ? *tables : m_tables;
    const auto table = from.constFind(m_language);
    if (table != from.constEnd()) {
        // Presence is tested first because translate() would answer a missing key with the
        // fallback, and the later keys would not be tried.
        for (const QString &key : keys)
            if (table->contains(key))
                return translate(key, fallback, placeholders, std::nullopt, tables);
    }
    if (fallback)
        return *fallback;
    return keys.isEmpty() ? QString() : keys.last();
}

QString LocaleModel::appDisplayName() const
{
    const QString builtIn = m_language == kChinese ? QStringLiteral("Mirrow加速器") : QStringLiteral("MirrowVPN");
    return translateFirst(m_appNameKeys, builtIn);
}

QLocale LocaleModel::localeOf() const
{
    const QStringList parts = m_language.split(QLatin1Char('_'));
    QString name = parts.value(0);
    // Turns "zh_hans" into "zh_Hans", with the script capitalised as in locale names.
    if (parts.size() >= 2 && !parts[1].isEmpty())
        name += QLatin1Char('_') + parts[1].left(1).toUpper() + parts[1].mid(1).toLower();
    const QLocale locale(name);
    // QLocale gives the C locale for a name it does not know.
    return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

QCoro::Task<> LocaleModel::loadBuiltInTranslations(QString language)
{
    if (!mergeBuiltInTable(language))
        co_return;
    if (language == m_language) {
        refreshWindowTexts();
        notifyListeners();
    }
}

TranslationTable LocaleModel::table(const std::optional<QString> &language) const
{
    const QString wanted = language.value_or(m_language);
    ensureBuiltInTable(wanted);
    return m_tables.value(wanted);
}

const TranslationTables &LocaleModel::tables() const
{
    ensureBuiltInTable(kEnglish);
    ensureBuiltInTable(kChinese);
    return m_tables;
}

bool LocaleModel::mergeBuiltInTable(const QString &language) const
{
    // Marked before the file is opened, so a missing or unreadable table is not tried again at
    // each lookup.
    m_builtInLoaded.insert(language);
    QFile asset(kBuiltInTablePath.arg(language));
    if (!asset.open(QIODevice::ReadOnly))
        return false;
    const std::optional<TranslationTable> builtIn = translationTableFromJson(asset.readAll());
    if (!builtIn)
        return false;
    // Entries that were there before the load (the service's) win over the built-in ones.
    TranslationTable table = *builtIn;
    const TranslationTable existing = m_tables.value(language);
    for (auto it = existing.cbegin(); it != existing.cend(); ++it)
        table.insert(it.key(), it.value());
    // Built-in {a: 1, b: 2} with {b: 3} already present gives {a: 1, b: 3}.
    m_tables.insert(language, table);
    return true;
}

void LocaleModel::ensureBuiltInTable(const QString &language) const
{
    if (isSupported(language) && !m_builtInLoaded.contains(language))
        mergeBuiltInTable(language);
}

bool LocaleModel::translationDue(const QString &language) const
{
    // With marks, the fetch is due when none is in flight and the section needs refreshing for
    // this language. Without them just this model's flag counts, so a call after a finished fetch
    // fetches again.
    if (m_marks)
        return !m_marks->isInFlight(kTranslationSection) && m_marks->needsRefresh(kTranslationSection, language);
    return !m_translationInFlight;
}

void LocaleModel::setTranslationInFlight(bool inFlight)
{
    m_translationInFlight = inFlight;
    if (m_marks)
        m_marks->setInFlight(kTranslationSection, inFlight);
}

QCoro::Task<> LocaleModel::refreshTranslations(std::optional<QString> language,
                                               std::optional<std::chrono::milliseconds> timeout)
{
    QPointer<LocaleModel> self(this);
    // Fixed before the wait: m_language may change during it, and the texts must go to the
    // language that was asked for.
    const QString lang = language.value_or(m_language);
    if (m_source && translationDue(lang)) {
        // A local copy, because the member goes away with the model while the fetch may still run.
        auto source = m_source;
        setTranslationInFlight(true);
        TranslationTable table;
        std::exception_ptr failure;
        try {
            table = co_await source->fetchTranslations(lang, timeout);
        } catch (...) {
            // Kept for later, so that both outcomes first pass the check that the model still
            // lives.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) {
            if (m_marks)
                m_marks->markFetched(kTranslationSection, lang);
            m_serverTables.insert(lang, table);
            // Keys the service did not send keep their present text. If the built-in table is read
            // later, mergeBuiltInTable() keeps what is merged here.
            TranslationTable merged = m_tables.value(lang);
            for (auto it = table.cbegin(); it != table.cend(); ++it)
                merged.insert(it.key(), it.value());
            m_tables.insert(lang, merged);
            refreshWindowTexts();
            // Cleared before the listeners run, so a refresh asked for by one of them is not
            // refused as still in flight.
            setTranslationInFlight(false);
            notifyListeners();
        } else {
            setTranslationInFlight(false);
            handleLocaleModelError(failure);
        }
    }
    // Set after the first attempt whatever came of it: a failed fetch, no source or a fetch not
    // due also count, so waiting code is not held up.
    if (!m_translationsReady.isSet()) {
        m_translationsReady.set();
        if (m_hooks.translationsFirstReady)
            m_hooks.translationsFirstReady();
    }
}

void LocaleModel::refreshWindowTexts()
{
    if (m_hooks.setWindowTitle)
        m_hooks.setWindowTitle(*this);
    if (m_hooks.refreshTrayMenu)
        m_hooks.refreshTrayMenu();
}

void LocaleModel::applyLanguage(const QString &language)
{
    // The second condition lets the first call through when m_language already holds this value
    // but analytics has not been given it.
    if (language == m_language && analyticsDefaultParameters().contains(QStringLiteral("lang_code")))
        return;
    m_language = language;
    AppIdentity::setLang(language);
    addAnalyticsDefaults({{QStringLiteral("lang_code"), language}});
    mergeLogAttributes({{QStringLiteral("lang_code"), language}});
}

void LocaleModel::setLanguage(const QString &language, QWidget *context,
                              const std::function<void(const QString &)> &onSwitched)
{
    if (language == m_language || !isSupported(language))
        return;
    ensureBuiltInTable(language);
    applyLanguage(language);
    AppIdentity::setLang(language);
    storePreference(kLangCodeKey, language);
    refreshWindowTexts();
    if (onSwitched)
        onSwitched(language);
    if (m_hooks.applyCachedConfig)
        m_hooks.applyCachedConfig(language);
    // This first notification shows the texts at hand; the tasks started below may notify again
    // later.
    notifyListeners();
    detach(refreshTranslations(language));
    if (m_hooks.refreshConfig) {
        auto refreshThenNotify = [](QPointer<LocaleModel> self, std::function<QCoro::Task<>()> refresh) -> QCoro::Task<> {
            // The frame owns the function, so it lives as long as its task. If it throws, the
            // notification is skipped and the error goes to the guarded scope.
            co_await refresh();
            if (self)
                self->notifyListeners();
        };
        detach(refreshThenNotify(this, m_hooks.refreshConfig));
    }
    if (m_hooks.refreshRegionNames)
        m_hooks.refreshRegionNames(context);
}

void LocaleModel::loadCountryChoice() const
{
    // Read once, at the first use; without a stored choice the country is automatic with both
    // codes empty.
    if (!m_country)
        m_country = CountryChoice::fromStored(preference(m_options.preferences, kCountryCodeKey));
}

const QString &LocaleModel::chosenCountry() const
{
    loadCountryChoice();
    return m_country->chosen;
}

const QString &LocaleModel::detectedCountry() const
{
    loadCountryChoice();
    return m_country->detected;
}

bool LocaleModel::countryAutomatic() const
{
    loadCountryChoice();
    return m_country->automatic;
}

void LocaleModel::setDetectedCountry(const QString &code)
{
    loadCountryChoice();
    if (code == m_country->detected)
        return;
    m_country->detected = code;
    // Automatic: "jp_auto" becomes "de_auto" when de is detected, saved by setChosenCountry(). By
    // hand: "jp_us" becomes "jp_de" and the chosen country stays.
    if (m_country->automatic)
        setChosenCountry(code);
    else
        saveCountryCode();
    addAnalyticsDefaults({{QStringLiteral("country"), code}});
    mergeLogAttributes({{QStringLiteral("country"), code}});
}

void LocaleModel::setChosenCountry(const QString &code)
{
    loadCountryChoice();
    if (code == m_country->chosen)
        return;
    // The automatic flag is left alone; setCountryAutomatic() changes it.
    m_country->chosen = code;
    saveCountryCode();
    addAnalyticsDefaults({{QStringLiteral("country_manual"), code}});
    mergeLogAttributes({{QStringLiteral("country_manual"), code}});
    // The node list depends on the country: its next refresh must fetch again.
    if (m_marks)
        m_marks->forgetFetched(kNodeListSection);
    notifyListeners();
}

void LocaleModel::setCountryAutomatic(bool automatic)
{
    loadCountryChoice();
    // Only the flag: adopting the detected country is the country page's step, which knows whether the
    // tunnel hides the public address.
    if (m_country->automatic == automatic)
        return;
    m_country->automatic = automatic;
    saveCountryCode();
    addAnalyticsDefaults({{QStringLiteral("country_manual"), QVariant()}});
    mergeLogAttributes({{QStringLiteral("country_manual"), QVariant()}});
    notifyListeners();
}

void LocaleModel::saveCountryCode()
{
    loadCountryChoice();
    storePreference(kCountryCodeKey, m_country->toStored());
}

QString LocaleModel::countryDisplayName(const QLocale &locale) const
{
    const QString name = countryName(chosenCountry(), locale);
    return name.isEmpty() ? translate(QStringLiteral("not_applicable")) : name;
}

void LocaleModel::storePreference(const QString &key, const QString &value)
{
    // The write runs detached, so the call returns without waiting for it; without a store the
    // choice lasts as long as the model.
    if (m_options.preferences)
        detach(writePreference(m_options.preferences, key, value));
}

void LocaleModel::handleLocaleModelError(std::exception_ptr error, const LocaleErrorCallback &onError)
{
    QString message = errorMessage(error);
    if (message.isEmpty()) {
        message = translate(QStringLiteral("unexpected_error"));
        // Replaced so that the handlers below get an error with a text to show.
        error = std::make_exception_ptr(MessageException(message));
    }
    // Only these exact texts end a session; a message that merely mentions them is an ordinary failure.
    const bool endsSession = message == QLatin1String("invalid token") || message == QLatin1String("invalid user");
    // A hook that returns true has taken over the error, and onError is left to it.
    if (endsSession && m_hooks.handleInvalidSession && m_hooks.handleInvalidSession(error, onError))
        return;
    if (onError)
        onError(error);
}

// The widget is not used: the model is that of the calling thread.
LocaleModel &localeModelOf(const QWidget *) { return LocaleModel::instance(); }

void switchLanguage(QWidget *context, const QString &language, const std::function<void(const QString &)> &onSwitched)
{
    localeModelOf(context).setLanguage(language, context, onSwitched);
    logAnalyticsEvent(QStringLiteral("lang_code_switch"), {{QStringLiteral("type"), language}});
}

QString translate(const QString &key, const std::optional<QString> &fallback, const Placeholders &placeholders)
{
    return LocaleModel::instance().translate(key, fallback, placeholders);
}

QString translateFirst(const QStringList &keys, const std::optional<QString> &fallback, const Placeholders &placeholders)
{
    return LocaleModel::instance().translateFirst(keys, fallback, placeholders);
}

QString localizedValue(const QVariant &value)
{
    QVariant plain = value;
    // JSON wrappers are unwrapped first, so that an object reaches the map test below as a
    // QVariantMap.
    if (value.typeId() == QMetaType::QJsonValue)
        plain = value.toJsonValue().toVariant();
    else if (value.typeId() == QMetaType::QJsonObject)
        plain = value.toJsonObject().toVariantMap();
    if (!plain.isValid() || plain.isNull())
        return {};
    if (plain.typeId() == QMetaType::QVariantMap || plain.typeId() == QMetaType::QVariantHash) {
        const QVariantMap map = plain.toMap();
        // The current language's entry comes first, then "cn": under "zh_hans", {"en": "A", "cn":
        // "B"} gives "B". A null entry is passed over, and with neither present the text is empty.
        for (const QString &key : {LocaleModel::instance().language(), QStringLiteral("cn")}) {
            const QVariant entry = map.value(key);
            if (entry.isValid() && !entry.isNull())
                return textForm(entry);
        }
        return {};
    }
    return textForm(plain);
}

}  // namespace mirrow::app
