// THTMLBuilder: HTML documents built element by element.
// Not landed in this build: the members are declared for the scripts that name them, and every
// call raises NotAvailable.

#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterHtmlBuilderFamily(script::Engine& e) {
    {
        auto cls = e.AddClass("THTMLBuilder", "TObject");
        RegisterPending(
            cls,
            {"function GetTagBegin(const aTagName : String; aAttrs: String = ''; aSelfClose : Boolean = False) : "
             "String",
             "function GetTagEnd(const aTagName : String) : String",
             "function GetTag(const aTagName : String; aContent : String = ''; aAttrs : String = '') : String",
             "function GetAttr(const aName : String; const aValue : String) : String",
             "function GetAttrStyle(const aName : String) : String",
             "function GetAttrClass(const aName : String) : String",
             "function GetAttrHref(const aName : String) : String",
             "function GetAttrSrc(const aName : String) : String",
             "function GetAttrAlt(const aContent : String) : String",
             "function ToString() : String",
             "function HeadToString() : String",
             "function BodyToString() : String",
             "function SaveToFile(const aFileName : String) : Boolean",
             "function EscapeHTML(const Str: string): string",
             "function ContentProcess(const aContent: String): String",
             "procedure Write(const aRawHTML : String; aBody : Boolean = True)",
             "procedure WriteLine(const aRawHTML : String; aBody : Boolean = True; aIndent : Boolean = True)",
             "procedure Tag(const aTagName : String; aContent : String = ''; aAttrs: String = ''; aNewLine : Boolean = "
             "True; aBody : Boolean = True)",
             "procedure TagOpen(const aTagName : String; aAttrs: String = ''; aNewLine : Boolean = True; aBody : "
             "Boolean = True; aSelfClose : Boolean = False)",
             "procedure TagClose(const aTagName : String; aNewLine : Boolean = True; aBody : Boolean = True)",
             "procedure Link(const aHref : String; aRel : String = 'stylesheet'; aAttrs : String = '')",
             "procedure Meta(const aAttrs : String)",
             "procedure Style(const aStyle : String)",
             "procedure ScriptSrc(const aSrc : String; aAttrs : String = ''; aBody : Boolean = False)",
             "procedure ScriptInline(const aScript : String; aAttrs : String = ''; aBody : Boolean = False)",
             "procedure H(aLevel : Integer; const aContent : String; const aAttrs : String = ''; aNewLine : Boolean = "
             "True)",
             "procedure A(const aHref : String; aContent : String = ''; aAttrs : String = ''; aNewLine : Boolean = "
             "True)",
             "procedure AOpen(const aHref : String; aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure AClose(aNewLine : Boolean = True)",
             "procedure P(const aContent : String; aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure Div_(const aContent : String; aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure Span(const aContent : String; aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure Th(const aContent : String; aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure Td(const aContent : String; aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure Li(const aContent : String; aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure POpen(aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure DivOpen(aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure SpanOpen(aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure TableOpen(aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure TrOpen(aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure ThOpen(aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure TdOpen(aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure UlOpen(aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure LiOpen(aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure PClose(aNewLine : Boolean = True)",
             "procedure DivClose(aNewLine : Boolean = True)",
             "procedure SpanClose(aNewLine : Boolean = True)",
             "procedure TableClose(aNewLine : Boolean = True)",
             "procedure TrClose(aNewLine : Boolean = True)",
             "procedure ThClose(aNewLine : Boolean = True)",
             "procedure TdClose(aNewLine : Boolean = True)",
             "procedure UlClose(aNewLine : Boolean = True)",
             "procedure LiClose(aNewLine : Boolean = True)",
             "procedure Br(aCnt : Integer = 1; aNewLine : Boolean = True)",
             "procedure Hr(const aAttrs : String = ''; aNewLine : Boolean = True)",
             "procedure Img(const aSrc : String; const aAlt : String = ''; const aAttrs : String = ''; aNewLine : "
             "Boolean = True)",
             "procedure Comment(const aContent : String; aNewLine : Boolean = True)",
             "procedure CommentOpen(aNewLine : Boolean = True)",
             "procedure CommentClose(aNewLine : Boolean = True)"},
            {{"Doctype", "String", true},
             {"HtmlAttrs", "String", true},
             {"BodyAttrs", "String", true},
             {"IndentStr", "String", true},
             {"Charset", "String", true},
             {"Title", "String", true},
             {"ContentEscapeHTML", "Boolean", true},
             {"ContentTranslate", "Boolean", true}});
    }
}

}  // namespace orvix::scripting
