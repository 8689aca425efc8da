/*
 * Moves a whole file to or from a string through the platform's checked calls and turns a failed
 * result into an exception naming the file.
 */
#include "service/helpers/TextFiles.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/FileWrite.h"

namespace orvix {

void SaveStringToFile(const std::string& file_name, std::string_view text) {
    CheckFileWritten(file_name, WriteFileChecked(file_name, text));
}

std::string LoadStringFromFile(const std::string& file_name) {
    std::string data;
    const FileReadResult read = ReadFileChecked(file_name, data);
    // Open and read failures are told apart in the text; both pass on the reason.
    if (read.failure == FileReadResult::Failure::kOpen)
        throw Exception("Cannot open file \"" + file_name + "\". " + read.reason);
    if (!read) throw Exception("Cannot read file \"" + file_name + "\". " + read.reason);
    return data;
}

}  // namespace orvix
