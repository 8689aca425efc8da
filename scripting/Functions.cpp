// TFunctions: the registration module of the script API. Its constructor registers, in a fixed
// order, the variables, the constant families, the enumerations and the classes; the members of
// each class are registered by its family (scripting/bindings/) right after the class.
#include <memory>

#include "platform/script/Engine.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "scripting/AIToolEvents.h"
#include "scripting/Families.h"
#include "scripting/MemDataSet.h"
#include "scripting/ScriptApi.h"
#include "scriptlib/ReportHelper.h"
#include "service/config/Config.h"
#include "service/config/StaleSQLU.h"
#include "service/helpers/PathMap.h"

namespace orvix::scripting {

namespace {

using script::Engine;

struct IntConstant {
    const char* name;
    int32_t value;
};

void AddIntegers(Engine& e, std::initializer_list<IntConstant> constants) {
    for (const IntConstant& c : constants) e.AddConstant(c.name, "Integer", Variant(c.value));
}

void RegisterVariables(Engine& e) {
    const Variant empty_text{std::string()};
    const Variant none{int32_t{-1}};
    e.AddVariable("WORKER_INFO", "String", empty_text);
    e.AddVariable("WORKER_RESULT", "Integer", Variant(int32_t{0}));
    e.AddVariable("WYDRUK_RESULT", "Integer", Variant(int32_t{0}));
    e.AddVariable("WYDRUK_WORKER", "Integer", Variant(int32_t{0}));
    for (const char* name : {"WYSLIJ_IDKONTRAHENTA", "WYSLIJ_IDADRESATA", "WYSLIJ_IDPROJEKTU", "WYSLIJ_IDETAPU",
                             "WYSLIJ_IDRODZAJAKCJI", "WYSLIJ_IDTYPAKCJI"})
        e.AddVariable(name, "Integer", none);
    for (const char* name : {"WYSLIJ_TEMAT", "WYSLIJ_TRESC", "WYSLIJ_ADRESORVIX", "WYSLIJ_ATTACHMENTS_FULL",
                             "WYSLIJ_PLIK", "WYSLIJ_KATALOG"})
        e.AddVariable(name, "String", empty_text);
    for (const char* name :
         {"WYSLIJ_SERYJNI_IDKONTAKTU", "WYSLIJ_SERYJNI_IDKONTAKTU_DO", "WYSLIJ_SERYJNI_IDKONTAKTU_DW",
          "WYSLIJ_SERYJNI_IDKONTAKTU_UDW", "WYSLIJ_SERYJNI_IDKONTAKTU_ND"})
        e.AddVariable(name, "Variant", Variant::Null());
    e.AddVariable("WYSLIJ_IDZADANIEROOT", "Integer", none);
}

void RegisterConstants(Engine& e) {
    e.AddConstant("C_CRLF", "String", Variant(std::string("\r\n")));
    e.AddConstant("C_2CRLF", "String", Variant(std::string("\r\n\r\n")));
    e.AddConstant("C_TAB", "String", Variant(std::string("\t")));
    AddIntegers(e, {{"C_R_OK", 0},
                    {"C_R_WARNING", 1},
                    {"C_R_ERROR", 2},
                    {"WORKER_RESULT_OK", 0},
                    {"WORKER_RESULT_WARNING", 1},
                    {"WORKER_RESULT_ERROR", 2}});
    AddIntegers(e, {{"DIALOG_TOAST", -1},
                    {"DIALOG_INFO", 0},
                    {"DIALOG_WARNING", 1},
                    {"DIALOG_ERROR", 2},
                    {"DIALOG_QUESTION", 3},
                    {"DIALOG_OKNO_ZWYKLE", 0},
                    {"DIALOG_OKNO_ZMIENNE", 1},
                    {"DIALOG_OKNO_MAKS", 2}});
    AddIntegers(e, {{"C_WYDRUK_WORKER", 1}, {"C_WYDRUK_ORVIX", 0}, {"C_WYDRUK_MOBILE", 2}});
    AddIntegers(e, {{"C_POWIAZANIADOK_IDTYPDOKUMENTU_INWESTYCJA", 1},
                    {"C_POWIAZANIADOK_IDTYPDOKUMENTU_FAKHEAD", 2},
                    {"C_POWIAZANIADOK_IDTYPDOKUMENTU_URZADZENIA", 3},
                    {"C_POWIAZANIADOK_IDTYPDOKUMENTU_KORESPONDENCJADZIENNIK", 4},
                    {"C_POWIAZANIADOK_IDTYPDOKUMENTU_FAKDETAIL", 5},
                    {"C_POWIAZANIADOK_IDTYPDOKUMENTU_ZAMHEAD", 6},
                    {"C_POWIAZANIADOK_IDTYPDOKUMENTU_ZADANIA", 7},
                    {"C_POWIAZANIADOK_IDTYPDOKUMENTU_MAGHEAD", 8}});
    AddIntegers(e, {{"C_DOKUMENT_PZ", 3},
                    {"C_DOKUMENT_PZK", 4},
                    {"C_DOKUMENT_MP", 5},
                    {"C_DOKUMENT_WZ", 0},
                    {"C_DOKUMENT_WZK", 1},
                    {"C_DOKUMENT_MW", 2}});
    // One constant per object type, in table order; T_AICHATHEAD follows once more.
    for (const TDBInfo& type : DBInfoTable()) e.AddConstant("T_" + type.NAME, "Integer", Variant(int32_t{type.ID}));
    AddIntegers(e, {{"T_AICHATHEAD", 130}});
    AddIntegers(e, {{"C_TZBAZAORVIX", 0}, {"C_TZLINK", 1}, {"C_TZDOKUMENT", 2}, {"C_TZFRAGMENT", 3}});
    AddIntegers(e, {{"faReadOnly", 1},
                    {"faHidden", 2},
                    {"faSysFile", 4},
                    {"faVolumeID", 8},
                    {"faDirectory", 16},
                    {"faArchive", 32},
                    {"faAnyFile", 63}});
    for (int32_t right = 0; right <= 53; ++right)
        e.AddConstant("UPR_UZYTKOWNIKA_" + std::to_string(right), "Integer", Variant(right));
    AddIntegers(e, {{"C_MODYFIKACJE_TYPAKCJI_INSERT", 0},
                    {"C_MODYFIKACJE_TYPAKCJI_UPDATE", 1},
                    {"C_MODYFIKACJE_TYPAKCJI_DELETE", 2},
                    {"C_MODYFIKACJE_TYPAKCJI_EXPORT", 3},
                    {"C_MODYFIKACJE_TYPAKCJI_ARCHIWIZACJA", 4},
                    {"C_MODYFIKACJE_TYPAKCJI_DEARCHIWIZACJA", 5},
                    {"C_MODYFIKACJE_TYPAKCJI_ANONIMIZACJA", 6},
                    {"C_MODYFIKACJE_TYPAKCJI_PROSBA", 7},
                    {"C_MODYFIKACJE_TYPAKCJI_ODRZUCENIE", 8},
                    {"C_MODYFIKACJE_TYPAKCJI_ZATWIERDZENIE", 9},
                    {"C_MODYFIKACJE_TYPAKCJI_ZAL_EXPORT", 10},
                    {"C_MODYFIKACJE_TYPAKCJI_ZAL_IMPORT", 11},
                    {"C_MODYFIKACJE_TYPAKCJI_PRZYWROC", 12},
                    {"C_MODYFIKACJE_TYPAKCJI_SEJF_PODGLAD", 20},
                    {"C_MODYFIKACJE_TYPAKCJI_SEJF_ZMIANA", 21},
                    {"C_MODYFIKACJE_TYPAKCJI_SEJF_PROBA", 22}});
    AddIntegers(e, {{"C_TAG_POLAWYMAGANE", 35001}});
    AddIntegers(e, {{"HKEY_CURRENT_USER", 0}, {"HKEY_LOCAL_MACHINE", 1}, {"HKEY_CLASSES_ROOT", 2}, {"HKEY_USERS", 3}});
}

void RegisterJsonKinds(Engine& e) {
    AddIntegers(e, {{"jsBase", 0},
                    {"jsNumber", 1},
                    {"jsString", 2},
                    {"jsBoolean", 3},
                    {"jsNull", 4},
                    {"jsList", 5},
                    {"jsObject", 6},
                    {"jsDateTime", 7}});
}

void RegisterAIConstants(Engine& e) {
    AddIntegers(e, {{"AI_FORMAT_OPENAI", 0}, {"AI_FORMAT_ANTHROPIC", 1}, {"AI_FORMAT_GEMINI", 2}});
    AddIntegers(e, {{"AI_REASONINGEFFORT_NONE", 0},
                    {"AI_REASONINGEFFORT_DISABLED", 1},
                    {"AI_REASONINGEFFORT_LOW", 2},
                    {"AI_REASONINGEFFORT_MEDIUM", 3},
                    {"AI_REASONINGEFFORT_HIGH", 4}});
    AddIntegers(e, {{"AI_LOG_OFF", 0}, {"AI_LOG_ERRORS", 1}, {"AI_LOG_HEADERS", 2}, {"AI_LOG_FULL", 3}});
    AddIntegers(e, {{"AI_FINISH_REASON_UNKNOWN", 0},
                    {"AI_FINISH_REASON_STOP", 1},
                    {"AI_FINISH_REASON_LENGTH", 2},
                    {"AI_FINISH_REASON_CONTENT_FILTER", 3},
                    {"AI_FINISH_REASON_TOOL_CALLS", 4}});
    AddIntegers(e, {{"AI_DATA_TEXT", 0},
                    {"AI_DATA_IMAGE", 1},
                    {"AI_DATA_FILE", 2},
                    {"AI_DATA_URL", 3},
                    {"AI_DATA_TOOL_CALL", 4},
                    {"AI_DATA_TOOL_RESULT", 5}});
    AddIntegers(e, {{"AI_ERROR_OK", 0},
                    {"AI_ERROR_EXCEPTION", 1},
                    {"AI_ERROR_TIMEOUT", 2},
                    {"AI_ERROR_HTTP", 3},
                    {"AI_ERROR_PARSE", 4},
                    {"AI_ERROR_RATE_LIMIT", 5},
                    {"AI_ERROR_AUTH", 6},
                    {"AI_ERROR_NO_CONNECT", 7},
                    {"AI_ERROR_TOKEN_LIMIT", 8},
                    {"AI_ERROR_CONFIG", 9},
                    {"AI_ERROR_TOOL_INCOMPLETE", 10},
                    {"AI_ERROR_ABORTED", 11}});
    AddIntegers(e, {{"AI_TOOLRISK_NONE", 0},
                    {"AI_TOOLRISK_LOW", 1},
                    {"AI_TOOLRISK_MEDIUM", 2},
                    {"AI_TOOLRISK_HIGH", 3},
                    {"AI_TOOLRISK_CRITICAL", 4}});
    AddIntegers(e, {{"AI_TOOLMODE_NONE", 0}, {"AI_TOOLMODE_REGISTER", 1}, {"AI_TOOLMODE_CALL", 2}});
}

void RegisterSchemaItemTypes(Engine& e) {
    AddIntegers(
        e,
        {{"jspString", 0}, {"jspInteger", 1}, {"jspNumber", 2}, {"jspBoolean", 3}, {"jspArray", 4}, {"jspObject", 5}});
}

void RegisterEnumerations(Engine& e) {
    e.AddEnum("TMethodKind", "mkNone, mkRun, mkValidate, mkSave, mkDelete");
    e.AddEnum("TResponseType", "rtError, rtUI, rtMessage, rtValidate, rtSave, rtBinary, rtDialog");
    e.AddEnum("TActionKind", "akAdd, akEdit, akOpen, akList, akUserAction, akPrintPreview, akMail, akShare");
}

class TFunctions : public script::RegistrationModule {
public:
    explicit TFunctions(Engine& e) {
        RegisterVariables(e);
        RegisterConstants(e);
        RegisterSearchFamily(e);
        RegisterParamsFamily(e);
        RegisterJsonKinds(e);
        RegisterJsonFamily(e);
        RegisterAIConstants(e);
        RegisterAIFamily(e);
        RegisterSchemaItemTypes(e);
        RegisterSchemaFamily(e);
        RegisterMemDataSetFamily(e);
        RegisterMailFamily(e);
        RegisterXmlFamily(e);
        RegisterHttpsFamily(e);
        RegisterMapFamily(e);
        RegisterEnumerations(e);
        RegisterRequestFamily(e);
        RegisterRestFamily(e);
        RegisterHtmlBuilderFamily(e);
    }
};

}  // namespace

void AddScriptApiModule() {
    // The engine's standard classes (database, graphics) register before the program's API.
    scriptclasses::AddStandardClassesModule();
    script::AddRegistrationModule(kScriptApiModule, [](Engine& e) { return std::make_unique<TFunctions>(e); });
    // Their files are named as the library's file functions name theirs.
    scriptclasses::SetFileNameMapper([](std::string_view name) { return LocalPath(name).string(); });
    // The in-memory table's LoadFromSQL opens the service's own database with the reader login.
    AddConfigListener(AnnounceMemDataSetConfig);
    // GetAIToolContext: the library owns a context with the defaults, its scripts reach it through
    // the tool-context classes registered above.
    printouts::SetToolContextBinder({[] { return std::shared_ptr<void>(std::make_shared<TAIToolContext>()); },
                                     [](Engine& host, void* context) {
                                         printouts::ToolContextScriptObject bound;
                                         bound.lease = BindToolContextObject(
                                             host, *static_cast<TAIToolContext*>(context), bound.object);
                                         return bound;
                                     }});
}

}  // namespace orvix::scripting
