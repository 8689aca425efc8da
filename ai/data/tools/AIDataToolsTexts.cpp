// The data tools' identities, descriptions (the model's instructions, CR LF between lines) and
// argument declarations. Every schema level is closed to undeclared properties; "view" arguments
// enumerate the codes of the registry the tool reads.
#include <initializer_list>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/tools/AIDataTools.h"
#include "ai/data/tools/AIDataToolsInternal.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

namespace {

constexpr std::string_view kListViewsText =
    "Zwraca listę widoków danych dostępnych do odpytania (np. kontrahenci, kontakty, towary) wraz z "
    "krótkim opisem i synonimami pomagającymi rozpoznać, o który widok pyta użytkownik (np. "
    "\"klient\"/\"firma\" -> kontrahenci). To narzędzie SAMO NICZEGO NIE OTWIERA w programie - zwraca "
    "wyłącznie dane do Twojej odpowiedzi w czacie. Jeśli użytkownik prosi o OTWARCIE albo POKAZANIE "
    "rejestru/listy w aplikacji (np. \"otwórz rejestr kontrahentów\", \"pokaż listę towarów\"), NIE "
    "używaj narzędzi data_* - wywołaj wtedy ai_load_tools([\"crmlist\"]) i użyj crmlist_show. Gdy "
    "natomiast chodzi o sam ODCZYT danych, wywołaj to jako PIERWSZE, zanim spróbujesz cokolwiek "
    "odpytać - każdy zwrócony widok ma pole \"view\", które podajesz BEZ ZMIAN jako argument \"view\" do "
    "data_describe_view (żeby poznać jego prawdziwe kolumny), a potem do data_query_view. Po tym "
    "wywołaniu pozostałe narzędzia domeny \"data\" są już dostępne automatycznie - NIE wywołuj dla "
    "nich ai_load_tools."_w;
// Views hidden by a right are left out of the answer; the model is told so.
constexpr std::string_view kHiddenViewsText =
    "Widoki, do których zalogowany operator nie ma uprawnień, nie pojawiają się na tej liście."_w;
constexpr std::string_view kListViewsResult =
    "Wynik: {[{string view, string caption, string description, string synonyms}] views}";

constexpr std::string_view kDescribeText =
    "Zwraca listę kolumn wskazanego widoku (kod z data_list_views) - prawdziwe klucze kolumn (pole "
    "\"column\" - TA SAMA nazwa pola, w tym samym znaczeniu, której używasz potem w polu \"column\" "
    "filtrów/ sortowania data_query_view i w argumencie \"column\" narzędzia data_save_column - "
    "wszystkie trzy narzędzia data_* konsekwentnie nazywają to pole \"column\"), ich typ danych, opis "
    "biznesowy oraz ograniczenia użycia. Domyślnie KAŻDĄ kolumnę można zwrócić, przefiltrować, "
    "posortować i pogrupować - wyjątki wypisane są w listach \"notSelectable\", \"notFilterable\", "
    "\"notSortable\" i \"notGroupable\" obok \"columns\"; kolumna nieobecna w żadnej z nich nie ma "
    "ograniczeń. Wywołaj to PRZED data_query_view - nigdy nie zgaduj nazw kolumn. Wynik zawiera też "
    "pole \"view\" - to dokładnie ten sam kod widoku, który podałeś w tym wywołaniu; użyj go BEZ ZMIAN "
    "jako \"view\" w kolejnym wywołaniu data_query_view, nawet jeśli data_describe_view zostało Ci "
    "zaserwowane na starcie rozmowy (bez wcześniejszego data_list_views)."_w;
constexpr std::string_view kHiddenColumnsText =
    "Kolumny, do których zalogowany operator nie ma uprawnień, nie pojawiają się na liście \"columns\" ani w "
    "pozostałych listach wyniku."_w;
constexpr std::string_view kDescribeText2 =
    "Pole \"labelColumn\" wskazuje kolumnę najlepiej nadającą się do czytelnego wyświetlenia wiersza "
    "(np. imię i nazwisko, nazwa). Lista \"defaultColumns\" to DOKŁADNIE ten zestaw kolumn, który "
    "data_query_view zwróci, gdy pominiesz w nim \"columns\" - a NIE wszystkie kolumny widoku. Widok "
    "potrafi mieć ich kilkadziesiąt, więc pobieranie kompletu \"na wszelki wypadek\" jest kosztowne i "
    "zwykle zbędne: zacznij od zestawu domyślnego, a gdy potrzebujesz czegoś spoza niego - wymień w "
    "\"columns\" konkretne kolumny, których naprawdę potrzebujesz do odpowiedzi. Kolumna z niepustym "
    "\"allowedValues\" ma ZAMKNIĘTY zbiór dopuszczalnych wartości - dla filtrów \"eq\"/\"ne\"/\"in\" użyj "
    "DOKŁADNIE jednej z nich (znaczenie poszczególnych wartości tłumaczy \"description\", np. \"0 = "
    "nie, 1 = tak\"), nie zgaduj ani nie tłumacz na inne słowo. Do dopasowania częściowego/tekstowego "
    "użyj zamiast tego operatora \"contains\". Kolumna z niepustym \"allowedOps\" akceptuje WYŁĄCZNIE "
    "wymienione tam operatory filtra (inny zostanie odrzucony jako błąd) - typowy przykład: kolumna "
    "\"SZUKAJ\" (patrz data_query_view), gdzie sensowny jest tylko \"contains\". Kolumna z \"binary\":true "
    "(zawsze w \"notSelectable\", \"dataType\":\"binary\") to PLIK (np. XML/PDF/HTML dokumentu) - jej "
    "ZAWARTOŚCI NIGDY nie da się pobrać przez data_query_view ani zobaczyć w czacie; jedyny sposób "
    "na nią to narzędzie data_save_column (zapisuje ją do pliku w katalogu roboczym, nie zwraca jej "
    "modelowi). MOŻNA ją natomiast przeszukiwać operatorem \"contains\" (patrz \"allowedOps\" tej "
    "kolumny) - np. znaleźć wiersze, których plik zawiera podaną frazę, bez pobierania całej "
    "zawartości."_w;
constexpr std::string_view kDescribeResult =
    "Wynik: {string view, [{string column, string caption, string description, string dataType, int "
    "maxLength?, allowedValues?, allowedOps?, binary?}] columns, string labelColumn, string[] "
    "defaultColumns, string[] notSelectable, string[] notFilterable, string[] notSortable, string[] "
    "notGroupable}";

constexpr std::string_view kQueryLines[] = {
    "Zwraca wiersze albo agregaty z widoku danych (kod z data_list_views). Nazwy w \"columns\", "
    "\"filters\" i \"sort\" MUSZĄ pochodzić z pola \"column\" w data_describe_view dla TEGO SAMEGO widoku "
    "- inne zostaną zgłoszone jako błąd. ZANIM pobierzesz wiersze, ustal, czy pytanie ich w ogóle "
    "wymaga: \"ile jest X\", \"ile wynosi suma/średnia Y\", \"kto ma najwięcej Z\" liczy się przez "
    "\"aggregates\" - jedna liczba zamiast setek wierszy, taniej i rzetelniej, bo agregatu nie "
    "ogranicza \"limit\". Wiersze pobieraj wtedy, gdy użytkownik ma je zobaczyć albo gdy potrzebujesz "
    "konkretnych wartości z rekordów. Puste \"aggregates\" = tryb wierszy; niepuste = tryb agregatów, "
    "w którym \"columns\" zmienia znaczenie na GROUP BY (patrz opis \"columns\"). Wartości filtrów na "
    "kolumnach date/datetime podawaj w ISO: \"RRRR-MM-DD\" albo \"RRRR-MM-DD GG:MM:SS\". UWAGA na "
    "kolumny datetime: operator \"eq\" z samą datą porównuje z północą tego dnia, więc CICHO pominie "
    "rekordy z niezerową godziną - nie zwróci błędu, tylko niepełny wynik. Na cały dzień albo okres "
    "użyj przedziału: \"gte\" pierwszego dnia i \"lt\" dnia następnego. Gdy użytkownik pyta o "
    "\"moje\"/\"moich\" (np. \"moi klienci\", \"moje zamówienia\") - poszukaj w data_describe_view kolumny "
    "oznaczającej opiekuna/właściciela rekordu (typowo IDMANAGERA, w jej braku IDOPERATORA - jej "
    "opis to potwierdzi), pobierz WŁASNE ID operatora narzędziem user_get_info i filtruj tą kolumną "
    "(op \"eq\") = to ID. NIE zgaduj po polu tekstowym z nazwiskiem/nazwą. KAŻDY widok ma kolumnę "
    "\"SZUKAJ\" - sklejone pola identyfikujące rekord, tylko do filtrowania, operator WYŁĄCZNIE "
    "\"contains\" (co dokładnie sklejono, mówi jej opis w data_describe_view). Filtruj nią ZAWSZE, gdy "
    "użytkownik podał frazę identyfikującą rekord, a NIE nazwał wprost pola. Sam KSZTAŁT wartości "
    "nie jest wskazaniem pola: \"towaru 0003\" to WCIĄŻ fraza bez wskazanego pola, mimo że \"0003\" "
    "wygląda jak kod - nie zgaduj wtedy między KOD/KODTOWARU/innymi, tylko użyj SZUKAJ. Do "
    "konkretnego pola zawężaj dopiero wtedy, gdy SZUKAJ zwróci zbyt wiele wierszy."_w,
    "POWIĄZANIA MIĘDZY WIDOKAMI - operatory \"exists\" i \"notexists\". Odpowiadają na pytania „kto MA / "
    "kto NIE MA powiązanego rekordu w innym widoku\": klienci, którzy nigdy nie kupili danego towaru; "
    "towary, które nigdy się nie sprzedały; faktury bez ani jednej wpłaty. Taki warunek podajesz "
    "zamiast \"values\" i wygląda tak:"_w,
    "{\"column\":\"ID\",\"op\":\"notexists\",\"view\":\"fakdetail\",\"on\":\"IDKONTRAHENTA\",\"filters\":[{\"column\":"
    "\"IDTOWARU\",\"op\":\"in\",\"values\":[\"123\"]}]}",
    "- \"column\" to kolumna widoku, który WŁAŚNIE odpytujesz; \"on\" to kolumna widoku POWIĄZANEGO "
    "wskazująca ten sam obiekt (tu: kontrahenta). Obie muszą zawierać porównywalne wartości - w "
    "praktyce niemal zawsze identyfikatory, nie nazwy."_w,
    "- \"filters\" w środku dotyczy WYŁĄCZNIE kolumn widoku powiązanego i zawęża to, czego szukamy. "
    "Pominięcie tej listy znaczy „jakikolwiek powiązany rekord\"."_w,
    "- Zawężaj po IDENTYFIKATORACH, nie po nazwach: najpierw znajdź towar w widoku „towary\", potem "
    "podaj tu IDTOWARU z operatorem \"in\". Filtrowanie w środku po nazwie tekstowej daje wynik "
    "zależny od literówek w danych."_w,
    "- Powiązania NIE zagnieżdżają się (żadnego \"exists\" w środku \"exists\") i nie mogą być w grupie "
    "\"and\"/\"or\" - podaj je jako osobny element listy \"filters\"."_w,
    "- Widok powiązany musi być dla Ciebie dostępny; obowiązują w nim WSZYSTKIE jego uprawnienia. To "
    "znaczy, że \"notexists\" mówi ściśle: „nie ma powiązanego rekordu, KTÓRY BYŚ ZOBACZYŁ\" - jeśli "
    "odpowiedź ma trafić do użytkownika jako „ten klient nigdy nie kupił X\", zaznacz to "
    "zastrzeżenie, zamiast przedstawiać wynik jako pewnik."_w,
    "- Uważaj na oś czasu: „nie kupił\" prawie zawsze znaczy „nie kupił W JAKIMŚ OKRESIE\". Jeśli "
    "użytkownik nie powiedział w jakim, dopytaj albo powiedz wprost, że sprawdzasz całą historię."_w,
    "Wynik: {int count, bool truncated, string columnsMode, string columnsNote?, string "
    "searchSuggestionNote?, searchSuggestion?: [{...}], rows: [{...}], string sql?}",
    "- \"columnsMode\":\"default\" - dostałeś DOMYŚLNY zestaw kolumn; brak jakiegoś pola w \"rows\" NIE "
    "oznacza, że jest ono puste, tylko że o nie nie poprosiłeś."_w,
    "- \"truncated\" - wynik obcięto do \"limit\", realnie mogło być więcej."_w,
    "- \"searchSuggestion\" - gdy warunek na POJEDYNCZYM polu identyfikującym (nie SZUKAJ) zwrócił 0 "
    "wierszy, silnik SAM spróbował raz szerzej przez SZUKAJ. To NIE są dopasowania do oryginalnego "
    "pytania - NIGDY nie prezentuj ich jako trafiony wynik: powiedz, że dokładne pole nie dało "
    "wyniku, i zapytaj, czy chodziło o którąś z tych pozycji."_w,
    "- \"sql\" - faktycznie wykonane zapytanie. Pole POJAWIA SIĘ TYLKO w instalacjach, które je "
    "włączyły w konfiguracji - normalnie go nie ma i to jest stan poprawny, nie błąd. Gdy jest, "
    "pokaż je operatorowi TYLKO gdy zapyta wprost o zapytanie/SQL; gdy go nie ma, a operator o nie "
    "prosi - powiedz, że pokazywanie kodu SQL jest w tej instalacji wyłączone, i NIE próbuj tego "
    "zapytania odtwarzać z pamięci."_w,
};

constexpr std::string_view kSaveColumnLines[] = {
    "Zapisuje zawartość kolumny BINARNEJ (plik - np. XML/PDF/HTML dokumentu) WIELU wierszy widoku do "
    "plików w katalogu roboczym, JEDNYM wywołaniem - NIE wołaj tego narzędzia w pętli po jednym "
    "wierszu, podaj WSZYSTKIE interesujące Cię \"ids\" naraz (limit 50 na wywołanie). Zapis wymaga "
    "OSOBNEGO uprawnienia do eksportu tego rejestru - tego samego, co data_export_view; prawo do "
    "oglądania widoku nie wystarczy. Gdy operator go nie ma, narzędzie zwróci błąd i NIE próbuj tego "
    "obchodzić inną drogą - powiedz użytkownikowi, że nie ma uprawnienia do eksportu tego rejestru. "
    "Kolumny binarne (pole \"binary\":true w data_describe_view, wypisane w \"notSelectable\") NIGDY nie "
    "da się ich pobrać przez data_query_view - to narzędzie jest JEDYNYM sposobem dostępu do ich "
    "zawartości i CELOWO NIE zwraca jej modelowi (może być duża i/albo binarna). Zwraca \"results\" - "
    "po JEDNYM elemencie NA KAŻDE żądane \"id\", W TEJ SAMEJ KOLEJNOŚCI co \"ids\": albo sukces "
    "(\"filename\" - zapisana nazwa, \"bytesWritten\" - liczba bajtów), albo błąd DLA TEGO JEDNEGO "
    "wiersza (pole \"error\") - błąd pojedynczego wiersza (np. nieistniejące id, brak dostępu) NIE "
    "przerywa zapisu pozostałych, sprawdzaj KAŻDY element osobno. \"column\" to klucz JEDNEJ, TEJ "
    "SAMEJ kolumny binarnej z data_describe_view, wspólnej dla wszystkich wierszy tego wywołania. "
    "\"ids\" to wartości kolumny \"ID\" tego widoku (te same, które dostałeś w wynikach "
    "data_query_view). Pomiń \"filenames\", żeby dla KAŻDEGO wiersza użyć nazwy zasugerowanej przez "
    "system (zbudowanej z wartości innej kolumny TEGO SAMEGO wiersza - dokładnie która kolumna i "
    "jakie rozszerzenie, patrz opis TEJ kolumny binarnej w data_describe_view) - albo podaj listę "
    "TEJ SAMEJ długości co \"ids\" (POZYCYJNIE odpowiadającą - ten sam indeks = ten sam wiersz; pusty "
    "string na danej pozycji = dla tego jednego wiersza też użyj sugerowanej nazwy), żeby nadpisać "
    "nazwę wybranych wierszy (nadal zawsze w katalogu roboczym, bez podkatalogów, jak w "
    "io_write_file). Nazwa sugerowana zachowuje polskie litery; z wartości będącej ścieżką bierze "
    "się sam ostatni człon. Kolizje nazw - w tej samej partii ORAZ z plikami już leżącymi w katalogu "
    "roboczym (np. z wcześniejszego wywołania) - są automatycznie rozróżniane dopiskiem \" (2)\", \" "
    "(3)\"... - żaden zapis nie nadpisuje istniejącego pliku; sprawdzaj FAKTYCZNE \"filename\" w "
    "wyniku, nie zakładaj, że to zawsze nazwa sugerowana. Wiersz bez pliku (pusta kolumna) dostaje "
    "błąd, nie pusty plik. Gdy widok ma pliki-linki (np. zalaczniki typu link), plik jest kopiowany "
    "spod ścieżki linku; link do katalogu, adres internetowy albo niedostępny plik = błąd tego "
    "wiersza. Żeby zaprezentować zapisany plik operatorowi w czacie jako klikalny link, użyj w "
    "odpowiedzi Markdown w postaci [nazwa](file:nazwa) (dokładnie \"file:\" bez \"//\", potem SUROWA "
    "nazwa pliku z \"filename\") - schemat \"file:\" jest rozpoznawany WYŁĄCZNIE w dymkach tego czatu i "
    "otwiera plik z katalogu roboczego. Klient MCP na tym samym komputerze dostaje też \"path\" - "
    "pełną ścieżkę pliku. Do maila albo okna Orvixa (attachments) podawaj samo \"filename\"."_w,
    "Wynik: {results: [{int id, string filename?, int bytesWritten?, string path?, string error?}]}",
};

constexpr std::string_view kExportLines[] = {
    "Zapisuje wynik zapytania do widoku danych jako PLIK w katalogu roboczym AI, zamiast zwracać "
    "wiersze do rozmowy. Składnia zapytania jest DOKŁADNIE TA SAMA co w data_query_view - \"columns\", "
    "\"filters\", \"sort\", \"aggregates\", \"having\", \"limit\", \"offset\" znaczą tu to samo i działają tak "
    "samo."_w,
    "Kiedy używać: gdy użytkownik chce dane DO PLIKU (Excel, dalsza obróbka, wysyłka), gdy wierszy "
    "jest za dużo, żeby miały sens w rozmowie, albo gdy chce OBEJRZEĆ KOMPLET kolumn widoku. Do "
    "odpowiadania na pytania nadal używaj data_query_view - plik jest dla człowieka, nie dla Ciebie "
    "(jego zawartości NIE dostajesz)."_w,
    "RÓŻNICA względem data_query_view: pominięte \"columns\" oznacza tu WSZYSTKIE kolumny, do których "
    "operator ma dostęp, a nie zestaw domyślny. W trybie agregatów (niepuste \"aggregates\") \"columns\" "
    "znaczy to samo co zawsze - listę kolumn grupujących - i puste nadal znaczy \"bez grupowania\"."_w,
    "\"format\" wybiera postać pliku: \"csv\" (domyślnie, otwiera się w Excelu), \"json\" albo \"xml\". CSV "
    "powstaje w stronie kodowej Windows-1250, ze średnikiem jako separatorem i wartościami w "
    "cudzysłowach (RFC 4180); JSON i XML w UTF-8. XML ma zawsze tę samą strukturę, niezależnie od "
    "widoku: korzeń <resultset> (z atrybutami \"view\" i \"rows\"), w nim <row> na każdy wiersz, a w nim "
    "po jednym elemencie na kolumnę, nazwanym jej kluczem."_w,
    "Eksport wymaga OSOBNEGO uprawnienia - prawo do oglądania rejestru nie wystarczy. Gdy operator "
    "go nie ma, narzędzie zwróci błąd; NIE obchodź tego, pobierając dane przez data_query_view i "
    "składając plik samodzielnie - powiedz użytkownikowi, że nie ma uprawnienia do eksportu tego "
    "rejestru."_w,
    "ZAWSZE pokaż operatorowi gotowy plik jako klikalny link - w odpowiedzi napisz Markdown [nazwa "
    "pliku](file:nazwa pliku), używając nazwy z pola \"filename\". Bez tego użytkownik nie ma jak do "
    "niego dotrzeć. Pole \"path\" (pełna ścieżka pliku) pojawia się wyłącznie, gdy narzędzie woła "
    "lokalny klient MCP - wtedy podaj użytkownikowi tę ścieżkę albo otwórz plik."_w,
    "Wynik: {string filename, string format, int rowCount, int columnCount, bool truncated, string[] "
    "columns, string sql?, string path?}",
};

// The lines of a description joined with CR LF.
AnsiString Lines(std::initializer_list<std::string_view> lines) {
    AnsiString text;
    for (std::string_view line : lines) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

template <size_t N>
AnsiString Lines(const std::string_view (&lines)[N]) {
    AnsiString text;
    for (std::string_view line : lines) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

TAIDataViewRegistry& ProcessViews() {
    EnsureViewsRegistered();
    return AIDataViews();
}

// The codes as the argument's enumeration. A registry without views (a program built without view
// units) has none to list: the argument then takes any text, and every view is unknown to the tool.
void SetViewCodes(TJSONSchema& s, const AnsiString& name, const AnsiString& view_codes) {
    if (!Trim(view_codes).empty()) s.SetEnum(name, view_codes);
}

constexpr const char* kFilterOps = "eq;ne;contains;starting;gt;gte;lt;lte;in;exists;notexists";
constexpr const char* kGroupOps = "eq;ne;contains;starting;gt;gte;lt;lte;in";

// The item of an "and"/"or" group, and (with its own column text) the condition inside a relation.
AnsiString ConditionItemSchema(const AnsiString& column_description) {
    TJSONSchema s;
    s.AddString("column", column_description, true);
    s.AddString("op", "Operator porównania."_wa, true);
    s.SetEnum("op", kGroupOps);
    s.AddArray("values", "Wartości do porównania - zasady jak w \"values\" warunku pojedynczego."_wa, jspString, true);
    s.SetArrayConstraints("values", 1);
    s.SetAdditionalProperties(false);
    return s.Build();
}

AnsiString FilterItemSchema(const AnsiString& view_codes) {
    const AnsiString group_item = ConditionItemSchema("Klucz kolumny (patrz data_describe_view).");
    TJSONSchema s;
    s.AddString("column", "Klucz kolumny - warunek pojedynczy (pomiń, jeśli podajesz \"and\"/\"or\")."_wa);
    s.AddString("op", "Operator porównania - warunek pojedynczy."_wa);
    s.SetEnum("op", kFilterOps);
    s.AddArray("values",
               "Wartości do porównania - warunek pojedynczy. ZAWSZE lista, NAWET dla operatorów innych niż \"in\" "
               "(wtedy dokładnie jeden element). NIE podawaj tego pola dla \"exists\"/\"notexists\"."_wa,
               jspString);
    s.SetArrayConstraints("values", 1);
    s.AddArrayOfObject("and", "Grupa warunków połączonych AND (zamiast pojedynczego warunku column/op/values)."_wa,
                       group_item);
    s.AddArrayOfObject("or", "Grupa warunków połączonych OR (zamiast pojedynczego warunku column/op/values)."_wa,
                       group_item);
    s.AddString("view",
                "TYLKO dla op \"exists\"/\"notexists\": kod widoku POWIĄZANEGO, w którym szukamy (albo którego brak "
                "sprawdzamy) - patrz data_list_views."_wa);
    SetViewCodes(s, "view", view_codes);
    s.AddString("on",
                "TYLKO dla op \"exists\"/\"notexists\": klucz kolumny W WIDOKU POWIĄZANYM, która wskazuje na ten sam "
                "obiekt co \"column\" w widoku odpytywanym. Przykład: pytając widok \"kontrahenci\" o powiązanie z "
                "\"fakdetail\" podajesz column=\"ID\" i on=\"IDKONTRAHENTA\"."_wa);
    s.AddArrayOfObject(
        "filters",
        "TYLKO dla op \"exists\"/\"notexists\": warunki zawężające NA WIDOKU POWIĄZANYM (kolumny stamtąd, "
        "nie stąd), łączone AND. Puste = wystarczy istnienie jakiegokolwiek powiązanego wiersza."_wa,
        ConditionItemSchema("Klucz kolumny W WIDOKU POWIĄZANYM (tym z \"view\"), nie w odpytywanym."_wa));
    s.SetAdditionalProperties(false);
    return s.Build();
}

AnsiString AggregateItemSchema() {
    TJSONSchema s;
    s.AddString("func",
                "Funkcja agregująca: \"sum\"/\"avg\" tylko na kolumnie liczbowej, \"min\"/\"max\" także na dacie i "
                "tekście, \"count\"/\"list\" na dowolnej. \"list\" skleja wartości grupy w jeden tekst (przecinek + "
                "spacja) i jest obcinany do 32000 znaków - używaj go na POGRUPOWANYCH zbiorach (np. lista "
                "numerów faktur jednego kontrahenta), nie na całym rejestrze."_wa,
                true);
    s.SetEnum("func", "sum;min;max;avg;count;list");
    s.AddString("column",
                "Klucz kolumny do zagregowania (patrz data_describe_view). Pomiń WYŁĄCZNIE dla \"count\" - wtedy "
                "liczone są wiersze grupy (COUNT(*))."_wa);
    s.AddBoolean("distinct",
                 "true = licz/sumuj tylko różne wartości (np. \"ilu różnych kontrahentów\" to "
                 "{\"func\":\"count\",\"column\":\"IDKONTRAHENTA\",\"distinct\":true}). Domyślnie false."_wa);
    s.AddString("alias",
                "Nazwa, pod którą wynik tego agregatu wróci w wierszu. Pomiń ją, jeśli nie odwołujesz się do "
                "tego wyniku w \"sort\" ani \"having\" - nazwa zostanie nadana automatycznie (np. \"SUM_NETTO\", "
                "\"COUNT_ROWS\") i wróci razem z wynikiem. Podaj własną, gdy chcesz się do niej odwołać w \"sort\" "
                "albo \"having\". To identyfikator SQL: litery, cyfry i podkreślenie, maksymalnie 31 znaków; "
                "polskie znaki i spacje zostaną zamienione automatycznie. Alias wraca WIELKIMI literami i musi "
                "być inny niż nazwa kolumny z \"columns\" i niż alias pozostałych agregatów."_wa);
    s.SetStringConstraints("alias", 1, 31);
    s.SetAdditionalProperties(false);
    return s.Build();
}

AnsiString HavingItemSchema() {
    TJSONSchema s;
    s.AddString("alias",
                "Alias agregatu z \"aggregates\" tego samego wywołania, na którego WYNIKU stawiasz warunek. Musi "
                "to być alias, który sam podałeś przy agregacie - agregat bez własnego aliasu dostaje nazwę "
                "automatyczną, której nie znasz przed wykonaniem zapytania."_wa,
                true);
    s.SetStringConstraints("alias", 1, 31);
    s.AddString("op",
                "Operator porównania wyniku agregatu (bez \"contains\"/\"starting\" - na liczbie z agregatu nie mają "
                "sensu)."_wa,
                true);
    s.SetEnum("op", "eq;ne;gt;gte;lt;lte;in");
    s.AddArray("values",
               "Wartości do porównania - ZAWSZE lista; dla operatorów innych niż \"in\" dokładnie jeden element."_wa,
               jspString, true);
    s.SetArrayConstraints("values", 1);
    s.SetAdditionalProperties(false);
    return s.Build();
}

AnsiString SortItemSchema() {
    TJSONSchema s;
    s.AddString("column",
                "Klucz kolumny widoku do sortowania (patrz data_describe_view). W trybie agregatów wolno tu "
                "podać wyłącznie kolumnę z \"columns\", czyli kolumnę grupującą. Podaj ALBO \"column\", ALBO \"alias\" "
                "- dokładnie jedno z dwóch."_wa);
    s.AddString(
        "alias",
        "Alias agregatu z \"aggregates\" tego samego wywołania - sortowanie po WYNIKU agregatu. Tak buduje "
        "się ranking: alias sumy z \"direction\":\"desc\" plus \"limit\":3 = TOP 3. Musi to być alias, który "
        "sam podałeś przy agregacie (agregat bez własnego aliasu dostaje nazwę automatyczną, której nie "
        "znasz przed wykonaniem zapytania). Podaj ALBO \"alias\", ALBO \"column\" - dokładnie jedno z dwóch."_wa);
    s.SetStringConstraints("alias", 1, 31);
    s.AddString("direction", "Kierunek sortowania.", false, "asc");
    s.SetEnum("direction", "asc;desc");
    s.SetAdditionalProperties(false);
    return s.Build();
}

}  // namespace

namespace datatools {

void DefineViewArg(TJSONSchema& s, const AnsiString& view_codes) {
    s.AddString("view", "Kod widoku (patrz data_list_views).", true);
    SetViewCodes(s, "view", view_codes);
}

void DefineQueryArgs(TJSONSchema& s, const AnsiString& view_codes) {
    s.AddArrayOfObject(
        "filters",
        "Warunki WHERE. Każdy element to ALBO pojedynczy warunek (column+op+values), ALBO grupa "
        "\"and\"/\"or\" złożona z takich warunków (jeden poziom zagnieżdżenia - bez grup w grupach), ALBO "
        "warunek POWIĄZANIA z innym widokiem (column+op \"exists\"/\"notexists\"+view+on+filters). Elementy "
        "tej listy są zawsze łączone AND."_wa,
        FilterItemSchema(view_codes));
    s.AddArrayOfObject(
        "aggregates",
        "Agregaty do policzenia. Niepusta lista włącza tryb agregatów: wynik ma wtedy po jednym wierszu "
        "na grupę (grupy wyznacza \"columns\") albo JEDEN wiersz zbiorczy, gdy \"columns\" pominięto. Każdy "
        "agregat wraca jako osobne pole wiersza pod swoim aliasem. Agregat liczy się PO nałożeniu "
        "uprawnień i filtrów, więc zawsze zawężaj okres/zakres filtrem (np. datą), zamiast sumować cały "
        "rejestr od początku jego istnienia."_wa,
        AggregateItemSchema());
    s.SetArrayConstraints("aggregates", 1, 10);
    s.AddArrayOfObject(
        "having",
        "Warunki na WYNIKACH agregatów (SQL HAVING) - np. \"tylko kontrahenci z więcej niż 10 "
        "dokumentami\". Wymaga niepustego \"aggregates\". Warunki na zwykłych kolumnach podaj w \"filters\" - "
        "tam działają przed grupowaniem, czyli szybciej."_wa,
        HavingItemSchema());
    s.AddArrayOfObject("sort",
                       "Kolejność sortowania wyników. Przy rankingu (sort po aliasie agregatu + \"limit\") "
                       "\"truncated\":true jest NORMALNE i NIE podważa wyniku - znaczy tylko tyle, że grup było więcej "
                       "niż zwrócono, a Twoja czołówka i tak jest poprawna."_wa,
                       SortItemSchema());
}

}  // namespace datatools

using datatools::DefineQueryArgs;
using datatools::DefineViewArg;

TAIToolDataListViews::TAIToolDataListViews() : TAIToolDataListViews(ProcessViews()) {}

TAIToolDataListViews::TAIToolDataListViews(TAIDataViewRegistry& registry) : TAIDataTool(registry) {
    AnsiString first_line = AnsiString(kListViewsText) + " " + AnsiString(kHiddenViewsText);
    Init("data_list_views", "Lista widoków danych"_wa, Lines({first_line, kListViewsResult}), 1, nullptr, nullptr,
         false, kRequiresOperator, false);
}

void TAIToolDataListViews::DefineArgs(TJSONSchema& s) { s.SetAdditionalProperties(false); }

TAIToolDataDescribeView::TAIToolDataDescribeView() : TAIToolDataDescribeView(ProcessViews()) {}

TAIToolDataDescribeView::TAIToolDataDescribeView(TAIDataViewRegistry& registry) : TAIDataTool(registry) {
    AnsiString first_line =
        AnsiString(kDescribeText) + " " + AnsiString(kHiddenColumnsText) + " " + AnsiString(kDescribeText2);
    Init("data_describe_view", "Opisz kolumny widoku danych", Lines({first_line, kDescribeResult}), 1,
         ArgsClassOf<TAIToolDataDescribeViewArgs>(), nullptr, false, kRequiresOperator, false);
}

void TAIToolDataDescribeView::DefineArgs(TJSONSchema& s) {
    DefineViewArg(s, Views().CodeList());
    s.SetAdditionalProperties(false);
}

TAIToolDataQueryView::TAIToolDataQueryView() : TAIToolDataQueryView(ProcessViews()) {}

TAIToolDataQueryView::TAIToolDataQueryView(TAIDataViewRegistry& registry) : TAIDataTool(registry) {
    Init("data_query_view", "Odpytaj widok danych", Lines(kQueryLines), 2, ArgsClassOf<TAIToolDataQueryViewArgs>(),
         nullptr, false, kRequiresOperator, false);
}

void TAIToolDataQueryView::DefineArgs(TJSONSchema& s) {
    const AnsiString codes = Views().CodeList();
    DefineViewArg(s, codes);
    s.AddArray("columns",
               "Lista kluczy kolumn do zwrócenia (patrz data_describe_view) - pomiń, żeby dostać DOMYŚLNY "
               "zestaw kolumn widoku (te z \"default\":true), a NIE wszystkie dostępne. Wymieniaj tu kolumny "
               "wtedy, gdy potrzebujesz czegoś spoza zestawu domyślnego - i wymieniaj tylko te, których "
               "naprawdę użyjesz w odpowiedzi: każda dodatkowa kolumna mnoży się przez liczbę wierszy. UWAGA: "
               "razem z niepustym \"aggregates\" to pole znaczy co innego - lista kolumn, PO KTÓRYCH grupować "
               "(GROUP BY; muszą mieć \"groupable\":true), a pominięcie go daje wtedy JEDEN zbiorczy wiersz dla "
               "całego zbioru, nie wszystkie kolumny."_wa,
               jspString);
    DefineQueryArgs(s, codes);
    s.AddInteger("limit", "Maksymalna liczba zwracanych wierszy (1-10000, domyślnie 100)."_wa, false, 100);
    s.SetNumberConstraints("limit", true, 1, true, 10000);
    s.AddInteger("offset",
                 "Liczba wierszy do pominięcia od początku wyniku - do stronicowania (kolejna strona = poprzedni "
                 "offset + limit)."_wa);
    s.SetAdditionalProperties(false);
}

TAIToolDataSaveColumn::TAIToolDataSaveColumn() : TAIToolDataSaveColumn(ProcessViews()) {}

TAIToolDataSaveColumn::TAIToolDataSaveColumn(TAIDataViewRegistry& registry) : TAIDataTool(registry) {
    Init("data_save_column", "Zapisz kolumnę binarną do plików"_wa, Lines(kSaveColumnLines), 3,
         ArgsClassOf<TAIToolDataSaveColumnArgs>(), nullptr, false, kRequiresOperator, kRequiresWorkDir);
}

void TAIToolDataSaveColumn::DefineArgs(TJSONSchema& s) {
    DefineViewArg(s, Views().CodeList());
    s.AddString("column",
                "Klucz JEDNEJ kolumny BINARNEJ tego widoku (pole \"binary\":true w data_describe_view) - wspolnej "
                "dla wszystkich elementow \"ids\".",
                true);
    s.AddArray("ids",
               "Wartosci kolumny \"ID\" tego widoku (te same, ktore dostales w wynikach data_query_view) - po "
               "jednym elemencie na kazdy wiersz do zapisania. Podaj TU WSZYSTKIE interesujace Cie wiersze "
               "naraz, NIE wolaj tego narzedzia w petli po jednym id.",
               jspInteger, true);
    s.SetArrayConstraints("ids", 1, 50);
    s.AddArray("filenames",
               "Opcjonalna lista wlasnych nazw plikow, POZYCYJNIE odpowiadajaca \"ids\" (ten sam indeks = ten sam "
               "wiersz) - pomin CALA liste, zeby dla kazdego wiersza uzyc nazwy zasugerowanej przez system, "
               "albo podaj liste TEJ SAMEJ dlugosci co \"ids\" (pusty string na danej pozycji = dla TEGO wiersza "
               "tez uzyj sugerowanej nazwy).",
               jspString);
    s.SetAdditionalProperties(false);
}

TAIToolDataExportView::TAIToolDataExportView() : TAIToolDataExportView(ProcessViews()) {}

TAIToolDataExportView::TAIToolDataExportView(TAIDataViewRegistry& registry) : TAIDataTool(registry) {
    Init("data_export_view", "Eksportuj widok danych do pliku", Lines(kExportLines), 3,
         ArgsClassOf<TAIToolDataExportViewArgs>(), nullptr, false, kRequiresOperator, kRequiresWorkDir);
}

void TAIToolDataExportView::DefineArgs(TJSONSchema& s) {
    const AnsiString codes = Views().CodeList();
    DefineViewArg(s, codes);
    s.AddString("format",
                "Format pliku: \"csv\" (domyslny, otwiera sie w Excelu), \"json\" albo \"xml\". CSV zapisywany jest w "
                "stronie kodowej Windows-1250 ze srednikiem jako separatorem, JSON i XML w UTF-8.",
                false, "csv");
    s.SetEnum("format", "csv;json;xml");
    s.AddArray("columns",
               "Lista kluczy kolumn do wyeksportowania (patrz data_describe_view). POMIN to pole, zeby dostac "
               "WSZYSTKIE kolumny widoku dostepne dla operatora - w tym narzedziu to jest zwykle wlasciwy wybor "
               "(inaczej niz w data_query_view, gdzie pominiecie oznacza zestaw domyslny). RAZEM z niepustym "
               "\"aggregates\" pole znaczy to samo co w data_query_view: liste kolumn, PO KTORYCH grupowac.",
               jspString);
    DefineQueryArgs(s, codes);
    s.AddInteger("limit",
                 "Maksymalna liczba wierszy do zapisania. Pomin, zeby uzyc wartosci domyslnej (5000); gorna "
                 "granica to 50000.");
    s.SetNumberConstraints("limit", true, 1, true, 50000);
    s.AddInteger("offset", "Ile wierszy pominac od poczatku - do stronicowania wiekszych zbiorow (0 = od poczatku).");
    s.SetNumberConstraints("offset", true, 0, false, 0);
    s.AddString("filename",
                "Nazwa pliku do zapisania w katalogu roboczym. Pomin, zeby uzyc nazwy zbudowanej z kodu widoku. "
                "Rozszerzenie zgodne z \"format\" jest dodawane automatycznie, jesli go brak.");
    s.SetAdditionalProperties(false);
}

}  // namespace orvix
