// Calendar and timeline: their messages byte for byte and the edge cases of their JSON.
#include <gtest/gtest.h>

#include "tests/dashboards/ContentTileScript.h"

namespace orvix::dashboards {
namespace {

using test::ContentFragment;
using test::ContentMessage;

// SetView and AddView take a single view and refuse 3, which is a sum, while SetViews takes a sum
// and refuses both 64 and the empty choice 0. AddView also refuses a view already added, even with
// another one in between. The number rows sit just outside their limits: hours run from 0 to 24
// with the start strictly below the end, so 8 to 8 fails, and a day width runs from 0 to 400, so
// -1 and 401 fail.
TEST(EventsTiles, MessagesByteForByte) {
    // The last four rows, ending in true, complain of something the tile lacks rather than of one
    // setter's argument. Source, start column and text column share a single message, so it reads
    // the same whichever of them is missing. AddIcon belongs to both tiles and has one wording for
    // a blank column and a blank icon name, which is why a calendar and a timeline row expect the
    // same text apart from the title.
    test::ExpectContentMessages({
        {"SetView with a sum", "D.AddCalendar('K', 'q').SetView(3);",
         "Kalendarz „K”: nieznany widok 3 (użyj cvMonth, cvWeek, cvWorkWeek, cvDay, cvAgenda, cvResMonth)."},
        {"SetViews 64", "D.AddCalendar('K', 'q').SetViews(64);",
         "Kalendarz „K”: nieznane widoki 64 (suma cvMonth, cvWeek, cvWorkWeek, cvDay, cvAgenda, cvResMonth)."},
        {"SetViews 0", "D.AddCalendar('K', 'q').SetViews(0);",
         "Kalendarz „K”: nieznane widoki 0 (suma cvMonth, cvWeek, cvWorkWeek, cvDay, cvAgenda, cvResMonth)."},
        {"AddView unknown", "D.AddCalendar('K', 'q').AddView(3);",
         "Kalendarz „K”: AddView – nieznany widok 3 (użyj cvMonth, cvWeek, cvWorkWeek, cvDay, cvAgenda, cvResMonth)."},
        {"AddView twice", "D.AddCalendar('K', 'q').AddView(cvWeek, 'Tydzień').AddView(cvMonth).AddView(cvWeek);",
         "Kalendarz „K”: AddView – widok „week” dodany dwa razy."},
        {"SetHours 8 8", "D.AddCalendar('K', 'q').SetHours(8, 8);",
         "Kalendarz „K”: godziny od 0 do 24, początek mniejszy niż koniec."},
        {"SetHours -1 10", "D.AddCalendar('K', 'q').SetHours(-1, 10);",
         "Kalendarz „K”: godziny od 0 do 24, początek mniejszy niż koniec."},
        {"SetHours 0 25", "D.AddCalendar('K', 'q').SetHours(0, 25);",
         "Kalendarz „K”: godziny od 0 do 24, początek mniejszy niż koniec."},
        {"SetDayWidth 401", "D.AddCalendar('K', 'q').SetDayWidth(401);",
         "Kalendarz „K”: szerokość dnia od 0 (cały miesiąc bez przewijania) do 400 px."},
        {"SetDayWidth -1", "D.AddCalendar('K', 'q').SetDayWidth(-1);",
         "Kalendarz „K”: szerokość dnia od 0 (cały miesiąc bez przewijania) do 400 px."},
        {"AddIcon without icon", "D.AddCalendar('K', 'q').AddIcon('P', '  ', 1);",
         "Kafelek „K”: AddIcon – podaj kolumnę i nazwę ikony."},
        {"AddIcon without column", "D.AddTimeline('O', 'q').AddIcon('', 'flag', 1);",
         "Kafelek „O”: AddIcon – podaj kolumnę i nazwę ikony."},
        {"AddIcon unknown colour", "D.AddCalendar('K', 'q').AddIcon('P', 'flag', 1, '', 99);",
         "Nieznany kolor 99 (użyj stałej dc...)."},
        {"SetScale 5", "D.AddTimeline('O', 'q').SetScale(5);",
         "Oś czasu „O”: nieznana skala 5 (użyj tsAuto, tsDay, tsWeek, tsMonth, tsQuarter)."},
        {"rules without colour column",
         "D.AddCalendar('K', 'q').SetStart('OD').SetText('T').AddColorRule('>', 1, dcOk);",
         "Kafelek „K”: reguły kolorów potrzebują kolumny do porównania (SetColorColumn).", true},
        {"calendar without text", "D.AddCalendar('K', 'q').SetStart('OD');",
         "Kalendarz „K”: potrzebne źródło oraz kolumny początku i tekstu (SetStart, SetText).", true},
        {"calendar without source", "D.AddCalendar('K').SetStart('OD').SetText('T');",
         "Kalendarz „K”: potrzebne źródło oraz kolumny początku i tekstu (SetStart, SetText).", true},
        {"timeline without start", "D.AddTimeline('O', 'q').SetText('T');",
         "Oś czasu „O”: potrzebne źródło oraz kolumny początku i tekstu (SetStart, SetText).", true},
    });
}

// Many rows pin what is left out of the JSON. Defaults stay silent: no hours, no views list, no
// groupFilter while the filter is on, no scale for a timeline on automatic scale. The day from 0
// to 24 is still written when SetHours asks for it, and a slot click or long click gets its action
// key only once it has a target.
TEST(EventsTiles, EdgeCases) {
    // The prefix supplies source, start and text, the three things a calendar must have, so each
    // row adds only what it tests. It leaves the tile in the script variable CA for the row to
    // continue with.
    const std::string cal = "CA := D.AddCalendar('K', 'q'); CA.SetStart('OD').SetText('T'); ";
    // The same base for a timeline, kept in TL, since a timeline needs the same three things.
    const std::string tl = "TL := D.AddTimeline('O', 'q'); TL.SetStart('OD').SetText('T'); ";
    // SetViews writes its views in a fixed order, so month + day + workweek comes out as month,
    // workweek, day. AddView keeps the order of the calls and wins over a SetViews made later;
    // viewNames then holds only the views that were given a caption. An icon's value becomes text,
    // 1 turning into "1", whereas a colour rule keeps the number 2 as a number. Colour rules
    // compare with a column, but a lone SetColorElse compares nothing and so passes without one.
    test::ExpectContentFragments({
        {"views sum in fixed order", cal + "CA.SetViews(cvMonth + cvDay + cvWorkWeek);",
         "\"views\":[\"month\",\"workweek\",\"day\"]", ""},
        {"AddView order and names; SetViews then ignored",
         cal + "CA.AddView(cvWeek, ' Tydzień ').AddView(cvMonth).SetViews(cvAgenda);",
         "\"views\":[\"week\",\"month\"],\"viewNames\":{\"week\":\"Tydzień\"}", "agenda"},
        {"AddView without captions writes no names", cal + "CA.AddView(cvDay);", "\"views\":[\"day\"]", "viewNames"},
        {"default view", cal, "\"view\":\"month\"", "\"views\""},
        {"hours 0 24", cal + "CA.SetHours(0, 24);", "\"hours\":[0,24]", ""},
        {"no hours by default", cal, "\"view\":\"month\"", "hours"},
        {"icon value as text and colour", cal + "CA.AddIcon(' PRIORYTET ', 'flag', 1, '', dcDanger);",
         "\"icons\":[{\"column\":\"PRIORYTET\",\"value\":\"1\",\"icon\":\"flag\",\"color\":\"bad\"}]", ""},
        {"icon without colour", cal + "CA.AddIcon('P', 'flag', 'x', 'Pilne');",
         "{\"column\":\"P\",\"value\":\"x\",\"icon\":\"flag\",\"tip\":\"Pilne\"}", "\"color\":\"bad\""},
        {"only SetColorElse passes without column", cal + "CA.SetColorElse(dcOk);",
         "\"colorRules\":[{\"color\":\"ok\"}]", ""},
        {"rules start with the colour column", cal + "CA.SetColorColumn(' STAN ').AddColorRule('>=', 2, dcDanger);",
         "\"colorRules\":[{\"column\":\"STAN\",\"op\":\">=\",\"value\":2,\"color\":\"bad\"}]", ""},
        {"slot action without target", cal + "CA.SetOnSlotClick; CA.SetOnLongClick;", "\"view\"", "Action"},
        {"slot action with a target", cal + "CA.SetOnSlotClick.SetGoToTab(0);", "\"slotAction\":{", ""},
        {"group filter on writes nothing", cal + "CA.SetGroupFilter(True);", "\"view\"", "groupFilter"},
        {"group filter off", cal + "CA.SetGroupFilter(False);", "\"groupFilter\":false", ""},
        {"day width", cal + "CA.SetDayWidth(120);", "\"dayWidth\":120", ""},
        {"colour from column and label", cal + "CA.SetColorFrom('KOLOR', 'OPIS');",
         "\"color\":\"KOLOR\",\"view\":\"month\"", ""},
        {"colour scale stored, not written", cal + "CA.SetColorScale(True);", "\"view\"", "colorScale"},
        {"timeline auto scale writes none", tl, "\"type\":\"timeline\"", "scale"},
        {"timeline quarter", tl + "TL.SetScale(tsQuarter).SetRow(' WIERSZ ');",
         "\"row\":\"WIERSZ\",\"scale\":\"quarter\"", ""},
    });
}

}  // namespace
}  // namespace orvix::dashboards
