/*
 * Loads a stored message file into the inherited record: the whole file is read, parsed into a
 * TMimeMessage that is kept between calls, then handed to ConvertMessage, and the getters answer
 * from the result. A std::exception raised on the way becomes the text in ErrorMsg and a false
 * result.
 */
#include "mail/MessageParser.h"

#include <filesystem>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix {

std::string TMessageParser::Message_AttachmentCID(int aIndex) const {
    if (aIndex < 0 || aIndex >= Message_AttachmentCount()) return {};
    return Message.Attachments[static_cast<std::size_t>(aIndex)].ContentId;
}

bool TMessageParser::LoadMessage(std::string_view aFileName, std::string_view aTempDir, bool aWstawDopiski,
                                 bool /*aZamienCID*/) {
    ErrorMsg.clear();
    if (!parsed_) parsed_ = std::make_unique<TMimeMessage>();
    // Cleared before the file is looked for, so after a failed load the getters don't answer with
    // the previous message's fields.
    ClearMessageRecord(Message);
    if (!FileExistsEx(aFileName)) {
        ErrorMsg = "TMessageParser.LoadMessage: nie znaleziono pliku \"" + std::string(aFileName) + "\"";
        return false;
    }
    try {
        parsed_->Clear();
        std::string raw;
        const FileReadResult read = ReadFileChecked(LocalPath(aFileName), raw);
        if (!read) throw Exception("Cannot read the file: " + read.reason);
        std::string error;
        if (!ParseMimeMessage(raw, false, *parsed_, error)) throw Exception(error);
        std::error_code ec;
        // A blank or missing folder only turns saving off; the load itself goes on.
        const bool save = !Trim(aTempDir).empty() && std::filesystem::is_directory(LocalPath(aTempDir), ec);
        // cid links stay as they are: scripts that want the saved files use the attachments' names.
        ConvertMessage(*parsed_, save, aWstawDopiski, false, aTempDir, Message);
        return true;
    } catch (const std::exception& e) {
        ErrorMsg = "TMessageParser.LoadMessage: \"" + Trim(ExceptionText(e)) + "\"";
        return false;
    }
}

}  // namespace orvix
