#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/rtl/FpcOracle.h"

using namespace orvix;
using orvix::test::PascalString;

// CommaText, DelimitedText and Name=Value behaviour compared with fpc's TStringList.
TEST(TStringList, DelimitedTextMatchesFpc) {
    const char* inputs[] = {
        "a,b,c",      "a, b ,c", "\"a b\",c", "\"a\"\"b\",c", "a,,c",           "a,", ",", "", " ", "a b c",
        "\"ab\"cd,e", "x=1,y=2", "\"\"",      "a,\"\"",       "  lead,trail  ",
    };
    std::vector<std::string> expressions;
    std::vector<std::string> ours;
    for (const char* in : inputs) {
        TStringList list;
        list.SetCommaText(in);
        // Items joined with '|', then the list's own CommaText.
        std::string joined;
        for (int i = 0; i < list.Count(); ++i) joined += list[i] + "|";
        ours.push_back(std::to_string(list.Count()) + ":" + joined + ":" + list.CommaText());
        expressions.push_back("sl := TStringList.Create; sl.CommaText := " + PascalString(in) +
                              "; s := ''; for i := 0 to sl.Count - 1 do s := s + sl[i] + '|';\x01"
                              "IntToStr(sl.Count) + ':' + s + ':' + sl.CommaText");
    }
    for (const char* in : {"a;b c;d", "a;\"b;c\";d"}) {
        TStringList list;
        list.Delimiter = ';';
        list.StrictDelimiter = true;
        list.SetDelimitedText(in);
        std::string joined;
        for (int i = 0; i < list.Count(); ++i) joined += list[i] + "|";
        ours.push_back(std::to_string(list.Count()) + ":" + joined + ":" + list.DelimitedText());
        expressions.push_back(
            "sl := TStringList.Create; sl.Delimiter := ';'; sl.StrictDelimiter := True; "
            "sl.DelimitedText := " +
            PascalString(in) +
            "; s := ''; for i := 0 to sl.Count - 1 do s := s + sl[i] + '|';\x01"
            "IntToStr(sl.Count) + ':' + s + ':' + sl.DelimitedText");
    }
    {
        TStringList list;
        list.SetText("NAME=Jan\r\nmiasto=Kraków\r\nx\r\n=pusty\r\n"_w);
        list.SetValue("nowy", "1");
        list.SetValue("name", "Piotr");
        ours.push_back(list.Values("MIASTO") + "|" + list.Names(1) + "|" + list.ValueFromIndex(3) + "|" +
                       std::to_string(list.IndexOfName("")) + "|" + list.Text());
        expressions.push_back("sl := TStringList.Create; sl.LineBreak := #13#10; sl.Text := " +
                              PascalString(AnsiString("NAME=Jan\r\nmiasto=Kraków\r\nx\r\n=pusty\r\n"_w)) +
                              "; sl.Values['nowy'] := '1'; sl.Values['name'] := 'Piotr';\x01"
                              "sl.Values['MIASTO'] + '|' + sl.Names[1] + '|' + sl.ValueFromIndex[3] + '|' + "
                              "IntToStr(sl.IndexOfName('')) + '|' + sl.Text");
    }
    std::vector<std::string> results;
    std::string error;
    ASSERT_TRUE(test::RunFpcOracle(expressions, results, error)) << error;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(expressions[i]);
        EXPECT_EQ(ours[i], results[i]);
    }
}

// Delphi removes an item whose value is set empty and gives no name to an item without "=";
// fpc keeps "NAME=" and names such an item by its whole text.
TEST(TStringList, EmptyValueRemovesTheItem) {
    TStringList list;
    list.SetText("NAME=Jan\r\nx\r\n");
    list.SetValue("name", "");
    EXPECT_EQ(list.Text(), "x\r\n");
    EXPECT_EQ(list.Names(0), "");
    EXPECT_EQ(list.Values("x"), "");
    list.SetText("a\nb\rc\r\n\r\nd");  // every kind of line end, an empty line, no final break
    EXPECT_EQ(list.CommaText(), "a,b,c,,d");
}

TEST(TStringList, SortedCaseInsensitiveListWithDuplicateRules) {
    TStringList list;
    list.SetSorted(true);
    for (auto s : {"żaba"_w, "Zebra"_w, "ćma"_w, "cebula"_w, "Ala"_w, "ąb"_w, "łódź"_w, "lody"_w, "2x"_w}) list.Add(s);
    EXPECT_EQ(list.CommaText(),
              "2x,Ala,\xB9"
              "b,cebula,\xE6ma,lody,\xB3\xF3"
              "d\x9F,Zebra,\xBF"
              "aba");
    EXPECT_EQ(list.Add("ZEBRA"), 7);  // dupIgnore answers the existing index
    EXPECT_EQ(list.Count(), 9);
    EXPECT_EQ(list.IndexOf("ŁÓDŹ"_w), 6);
    list.Duplicates = TDuplicates::dupError;
    EXPECT_THROW(list.Add("ala"), EStringListError);
    list.Duplicates = TDuplicates::dupAccept;
    list.Add("ala");
    EXPECT_EQ(list.Count(), 10);
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("ZEBRA"), -1);
    int index = 0;
    EXPECT_TRUE(list.Find("ala", index));
    EXPECT_EQ(list[index], "ala");
    EXPECT_EQ(list[index + 1], "Ala");  // lower case first among equal letters
    EXPECT_THROW(list.Get(99), EStringListError);
}

TEST(TStringList, ObjectsTravelWithTheirItems) {
    TStringList list;
    list.AddObject("b", 2);
    list.AddObject("a", 1);
    list.SetSorted(true);
    EXPECT_EQ(list[0], "a");
    EXPECT_EQ(list.Objects(0), 1);
    EXPECT_EQ(list.IndexOfObject(2), 1);
}
