#pragma once

#include "core/cancellation.h"

#include <QCoroTask>
#include <QStringView>
#include <QUrl>
#include <array>

namespace lumo::hlp {

// Browser user agents: some sites answer a client without one differently from a browser.
inline constexpr std::array<QStringView, 3> checkUserAgents = {
    u"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:109.0) Gecko/20100101 Firefox/116.0",
    u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    u"Chrome/115.0.0.0 Safari/537.36",
    u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    u"Chrome/115.0.0.0 Safari/537.36 Edg/115.0.1901.200",
};

// A page is read whole; a longer body counts as unreachable rather than filling the memory.
inline constexpr qint64 maxCheckedBodySize = 8 << 20;

// Whether a GET of `uri` answers with status 200 exactly, its whole body received. Uses a client
// of its own with one of checkUserAgents picked at random; redirects are not followed, so a
// redirect is a "no". Every failure answers false and logs nothing; a cancellation through
// `token` aborts the request and ends with OperationCancelled.
QCoro::Task<bool> checkUriAsync(QUrl uri, CancellationToken token = {});

} // namespace lumo::hlp
