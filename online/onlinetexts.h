// What went wrong online, said in the user's language: the translated text
// of the error's kind with the server's or the library's own words in it.
#pragma once

#include "i18n/traducoes.h"
#include "online/transport.h"

#include <string>

namespace online {

std::string errorText(const i18n::Translations& texts, const OnlineError& error);

} // namespace online
