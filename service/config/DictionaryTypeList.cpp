#include "service/config/DictionaryTypeList.h"

namespace orvix {

void BuildDictionaryTypeList(std::string_view builtin_text, std::string_view user_text, TStringList& target) {
    target.Clear();
    TStringList builtin;
    builtin.SetText(builtin_text);
    // Lines 27..0 carry ids 0..27; line 28 is not a type; lines from 29 on get 27 - index.
    for (int i = 27; i >= 0; --i)
        if (i < builtin.Count()) target.AddObject(builtin[i], 27 - i);
    for (int i = 29; i < builtin.Count(); ++i) target.AddObject(builtin[i], 27 - i);
    TStringList user;
    user.SetText(user_text);
    for (int i = 0; i < user.Count(); ++i) target.AddObject(user[i], 28 + i);
}

}  // namespace orvix
