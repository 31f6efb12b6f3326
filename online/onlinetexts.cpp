/*
 * Turns an online error into one sentence: its kind picks the translated text, and its detail is
 * put into it.
 */
#include "online/onlinetexts.h"

namespace online {

std::string errorText(const i18n::Translations& texts, const OnlineError& error) {
    using E = i18n::Extra;
    using K = OnlineError::Kind;
    // This choice stands if the kind is none of those listed below.
    E key = E::ErrUnreachable;
    switch (error.kind()) {
    case K::Cancelled:
        key = E::OnlineCancelled;
        break;
    case K::Unavailable:
        key = E::ErrUnavailable;
        break;
    case K::BadAddress:
        key = E::BadServerAddress;
        break;
    case K::Unreachable:
        key = E::ErrUnreachable;
        break;
    case K::TimedOut:
        key = E::ErrTimedOut;
        break;
    case K::TooLarge:
        key = E::ErrTooLarge;
        break;
    case K::Busy:
        key = E::ErrBusy;
        break;
    case K::Refused:
        key = E::ErrRefused;
        break;
    case K::BadAnswer:
        key = E::ErrBadAnswer;
        break;
    }
    // The detail, which may be empty, is handed over untranslated, in the server's or the
    // library's own words.
    return i18n::withFileName(i18n::extraText(texts, key), error.detail());
}

} // namespace online
