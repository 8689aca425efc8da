#include "ai/tools/AIToolsProg.h"

#include "ai/tools/AIToolsAI.h"
#include "ai/workdir/ProgRun.h"

namespace orvix {

TAIToolProgRunPy::TAIToolProgRunPy() {
    Init(
        "prog_run_py", "Wykonaj kod Pythona w piaskownicy",
        WithResultLine(
            "Wykonuje kod Pythona w izolowanym, jednorazowym kontenerze bez dostępu do sieci. Używaj do dokładnych, powtarzalnych obliczeń i przetwarzania danych (CSV, PDF, wykresy, arkusze, obrazy, liczby) zamiast szacowania. Pliki wejściowe (input_files) muszą już być w katalogu roboczym i są dostępne tylko do odczytu jako /in/<nazwa>; /in jest katalogiem bieżącym skryptu i jest tylko do odczytu, więc zapis pod ścieżką względną się nie uda. Każdy plik do zwrócenia zapisz pod pełną ścieżką /out/<nazwa> - trafi do katalogu roboczego i nadpisze plik o tej samej nazwie. Niezerowy exit_code to zwykły wynik do oceny razem ze stderr, a nie błąd narzędzia."_wa,
            "Wynik: {string stdout, string stderr, int exit_code, [{string filename, int size_bytes, "
            "bool overwritten}] output_files}"),
        3, ArgsClassOf<TAIToolProgRunPyArgs>(), nullptr, false, false, true);
}

bool TAIToolProgRunPy::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    ProgRunOptions options;
    options.image = ThreadConfigText("C_KNF_AI_PROG_IMAGE_NAME", options.image);
    return ProgRunPy(WorkDir(), *ArgsObject(args), *result.Result(), error, options);
}

void TAIToolProgRunPy::DefineArgs(TJSONSchema& s) {
    s.AddString("code", "Kod w języku Python do wykonania."_wa, true);
    s.AddArray("input_files",
               "Nazwy plików z katalogu roboczego, do których skrypt będzie miał dostęp pod /in/<nazwa> (/in jest "
               "katalogiem bieżącym skryptu)."_wa,
               jspString);
    s.AddInteger("timeout", "Limit czasu wykonania w sekundach (domyslnie 30, maksymalnie 300).", false, 30);
    s.SetAdditionalProperties(false);
}

}  // namespace orvix
