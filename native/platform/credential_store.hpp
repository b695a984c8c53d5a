#pragma once
// The operating system's store of secrets, one secret text per service name
// and user name (on Linux the Secret Service through libsecret). Reading or
// deleting an entry that does not exist is its own kind of failure, so that
// callers can treat "nothing stored" apart from "the store is broken".
#include <expected>
#include <memory>
#include <string>

namespace velmora {

struct CredentialError {
    enum class Kind { NoEntry, Failure };
    Kind kind = Kind::Failure;
    std::string message;  // the store's own description
    bool no_entry() const { return kind == Kind::NoEntry; }
};

template <class T>
using CredentialResult = std::expected<T, CredentialError>;

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Write the secret, replacing an earlier one.
    virtual CredentialResult<void> write(const std::string& service, const std::string& user, const std::string& secret) = 0;
    virtual CredentialResult<std::string> read(const std::string& service, const std::string& user) = 0;
    virtual CredentialResult<void> remove(const std::string& service, const std::string& user) = 0;
};

// The desktop's store. Calls block the calling thread until the store answers.
std::shared_ptr<CredentialStore> system_credential_store();

}  // namespace velmora
