// The io domain: files of the flat work directory. Each tool hands its arguments to its entry
// point of the work directory (ai/workdir) with the call's work directory.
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

ORVIX_AI_TOOL_EXECUTING(TAIToolIoReadFile, TAITool);
ORVIX_AI_TOOL_EXECUTING(TAIToolIoWriteFile, TAITool);
ORVIX_AI_TOOL_EXECUTING(TAIToolIoListFiles, TAITool);
ORVIX_AI_TOOL_EXECUTING(TAIToolIoGetFileinfo, TAITool);
ORVIX_AI_TOOL_EXECUTING(TAIToolIoDeleteFiles, TAITool);
ORVIX_AI_TOOL_EXECUTING(TAIToolIoRenameFile, TAITool);
ORVIX_AI_TOOL_EXECUTING(TAIToolIoCopyFile, TAITool);
ORVIX_AI_TOOL_EXECUTING(TAIToolIoEditFile, TAITool);
ORVIX_AI_TOOL_EXECUTING(TAIToolIoGrepFile, TAITool);

}  // namespace orvix
