#include "printouts/ScriptApi.h"

#include "printouts/ReportHelper.h"

namespace orvix::printouts {

void RegisterScriptApi(script::Engine& e) {
    auto integer = [](int v) { return orvix::Variant(int32_t{v}); };
    const orvix::Variant empty_text{std::string()};
    e.AddVariable("WORKER_RESULT", "Integer", integer(0));
    e.AddVariable("WORKER_INFO", "String", empty_text);
    e.AddVariable("WYDRUK_WORKER", "Integer", integer(0));
    e.AddVariable("WYDRUK_RESULT", "Integer", integer(0));
    for (const char* n : {"WYSLIJ_IDKONTRAHENTA", "WYSLIJ_IDADRESATA", "WYSLIJ_IDPROJEKTU", "WYSLIJ_IDETAPU",
                          "WYSLIJ_IDRODZAJAKCJI", "WYSLIJ_IDZADANIEROOT"})
        e.AddVariable(n, "Integer", integer(-1));
    e.AddVariable("WYSLIJ_IDTYPAKCJI", "Integer", integer(2));
    for (const char* n : {"WYSLIJ_TEMAT", "WYSLIJ_TRESC", "WYSLIJ_ADRESORVIX", "WYSLIJ_ATTACHMENTS_FULL", "WYSLIJ_PLIK",
                          "WYSLIJ_KATALOG"})
        e.AddVariable(n, "String", empty_text);
    for (const char* n : {"WYSLIJ_SERYJNI_IDKONTAKTU", "WYSLIJ_SERYJNI_DO", "WYSLIJ_SERYJNI_DW", "WYSLIJ_SERYJNI_UDW",
                          "WYSLIJ_SERYJNI_ND"})
        e.AddVariable(n, "Variant", orvix::Variant::Null());
    e.AddConstant("WORKER_RESULT_OK", "Integer", integer(0));
    e.AddConstant("WORKER_RESULT_WARNING", "Integer", integer(1));
    e.AddConstant("WORKER_RESULT_ERROR", "Integer", integer(2));
    e.AddConstant("C_WYDRUK_ORVIX", "Integer", integer(0));
    e.AddConstant("C_WYDRUK_WORKER", "Integer", integer(1));
    e.AddConstant("C_WYDRUK_MOBILE", "Integer", integer(2));
    e.AddConstant("HKEY_CURRENT_USER", "Integer", integer(0));
    e.AddConstant("HKEY_LOCAL_MACHINE", "Integer", integer(1));
    e.AddConstant("HKEY_CLASSES_ROOT", "Integer", integer(2));
    e.AddConstant("HKEY_USERS", "Integer", integer(3));
    // The classes scripts reach through the function library.
    RegisterRequestClasses(e);
    RegisterPageClasses(e);
}

}  // namespace orvix::printouts
