// The io domain: files of the flat work directory. The tools are declared with their full
// contracts; their work comes with the work-directory part of the service.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolIoReadFileArgs);
ORVIX_AI_TOOL_ARGS(TAIToolIoWriteFileArgs);
ORVIX_AI_TOOL_ARGS(TAIToolIoListFilesArgs);
ORVIX_AI_TOOL_ARGS(TAIToolIoGetFileinfoArgs);
ORVIX_AI_TOOL_ARGS(TAIToolIoDeleteFilesArgs);
ORVIX_AI_TOOL_ARGS(TAIToolIoRenameFileArgs);
ORVIX_AI_TOOL_ARGS(TAIToolIoCopyFileArgs);
ORVIX_AI_TOOL_ARGS(TAIToolIoEditFileArgs);
ORVIX_AI_TOOL_ARGS(TAIToolIoGrepFileArgs);

ORVIX_AI_TOOL(TAIToolIoReadFile, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolIoWriteFile, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolIoListFiles, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolIoGetFileinfo, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolIoDeleteFiles, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolIoRenameFile, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolIoCopyFile, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolIoEditFile, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolIoGrepFile, TAIToolNotAvailable);

}  // namespace orvix
