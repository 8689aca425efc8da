// The families of the script API, one source file each under scripting/bindings/. TFunctions
// (Functions.cpp) calls them in its fixed registration order; each registers its classes, each
// class followed directly by its members.
#pragma once

#include "platform/script/Engine.h"

namespace orvix::scripting {

void RegisterSearchFamily(script::Engine& e);       // TSearchClass
void RegisterParamsFamily(script::Engine& e);       // TParamsClass
void RegisterJsonFamily(script::Engine& e);         // TlkJSONbase .. TlkJSONobject
void RegisterAIFamily(script::Engine& e);           // the tool contexts and TAIClient
void RegisterSchemaFamily(script::Engine& e);       // TJSONSchema
void RegisterMemDataSetFamily(script::Engine& e);   // TMemDataSet
void RegisterMailFamily(script::Engine& e);         // TPOP3Checker, TMessageParser
void RegisterXmlFamily(script::Engine& e);          // TJvSimpleXmlElems, TJvSimpleXmlElem, TJvSimpleXml
void RegisterHttpsFamily(script::Engine& e);        // THTTPS
void RegisterMapFamily(script::Engine& e);          // TLeafletMap, TLeafletMap2
void RegisterRequestFamily(script::Engine& e);      // TRequestObject, TResponseObject and its seven
void RegisterRestFamily(script::Engine& e);         // TRESTClient
void RegisterHtmlBuilderFamily(script::Engine& e);  // THTMLBuilder

}  // namespace orvix::scripting
