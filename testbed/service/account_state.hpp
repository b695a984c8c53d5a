#pragma once
// The access tokens the stand-in has issued, shared by every route group
// that wants a signed-in caller:
//   if (!standin::account_tokens().valid(standin::bearer_of(req))) -> 401
// Tests get a session without the browser through POST /__auth/issue (the
// token reply of a sign-in) and make every issued token stale with
// POST /__auth/expire, or refuse the next N checks with POST /__auth/refuse
// {"count": N}.
#include <httplib.h>

#include <mutex>
#include <set>
#include <string>

namespace standin {

class AccountTokens {
public:
    void issue(const std::string& token) {
        std::lock_guard l(m_);
        valid_.insert(token);
    }
    // A refusal queued by refuse_next wins over a valid token.
    bool valid(const std::string& token) {
        std::lock_guard l(m_);
        if (refusals_ > 0) {
            --refusals_;
            return false;
        }
        return valid_.count(token) > 0;
    }
    void refuse_next(int count) {
        std::lock_guard l(m_);
        refusals_ = count;
    }
    // False when the token was not one of ours (or no longer valid).
    bool revoke(const std::string& token) {
        std::lock_guard l(m_);
        return valid_.erase(token) > 0;
    }
    void expire_all() {
        std::lock_guard l(m_);
        valid_.clear();
    }

private:
    std::mutex m_;
    std::set<std::string> valid_;
    int refusals_ = 0;
};

inline AccountTokens& account_tokens() {
    static AccountTokens tokens;
    return tokens;
}

// The token of "Authorization: Bearer {}", or "".
inline std::string bearer_of(const httplib::Request& req) {
    std::string h = req.get_header_value("Authorization");
    if (h.rfind("Bearer ", 0) != 0) return "";
    return h.substr(7);
}

}  // namespace standin
