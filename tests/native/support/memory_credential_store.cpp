/*
 * Holds secrets in a map keyed by service and user, and fails on demand. Write, read and remove
 * each lock the mutex, then ask fault_for, which counts the call and may return an error before
 * the map is touched. The test-side peek and put go straight to the map, so they neither count nor
 * fail.
 */
#include "tests/native/support/memory_credential_store.hpp"

namespace velmora::testing {

// Needs mutex_ held by the caller. A call that is made to fail is counted too.
std::optional<CredentialError> MemoryCredentialStore::fault_for(Op op) {
    ++calls_[op];
    // The operation's own fault is looked up before the one stored under -1, so its message wins
    // when both are set.
    for (int key : {static_cast<int>(op), -1})
        if (auto it = faults_.find(key); it != faults_.end()) return CredentialError{CredentialError::Kind::Failure, it->second};
    return std::nullopt;
}

CredentialResult<void> MemoryCredentialStore::write(const std::string& service, const std::string& user,
                                                    const std::string& secret) {
    std::lock_guard lock(mutex_);
    if (auto f = fault_for(Op::Write)) return std::unexpected(*f);
    entries_[{service, user}] = secret;
    return {};
}

CredentialResult<std::string> MemoryCredentialStore::read(const std::string& service, const std::string& user) {
    std::lock_guard lock(mutex_);
    if (auto f = fault_for(Op::Read)) return std::unexpected(*f);
    auto it = entries_.find({service, user});
    if (it == entries_.end()) return std::unexpected(CredentialError{CredentialError::Kind::NoEntry, "no entry"});
    return it->second;
}

CredentialResult<void> MemoryCredentialStore::remove(const std::string& service, const std::string& user) {
    std::lock_guard lock(mutex_);
    if (auto f = fault_for(Op::Remove)) return std::unexpected(*f);
    if (entries_.erase({service, user}) == 0) return std::unexpected(CredentialError{CredentialError::Kind::NoEntry, "no entry"});
    return {};
}

void MemoryCredentialStore::fail(std::optional<Op> op, std::string message) {
    std::lock_guard lock(mutex_);
    faults_[op ? static_cast<int>(*op) : -1] = std::move(message);
}

void MemoryCredentialStore::clear_faults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<std::string> MemoryCredentialStore::peek(const std::string& user, const std::string& service) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find({service, user});
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

// User comes before service here, the reverse of write, while the key is still {service, user}.
void MemoryCredentialStore::put(const std::string& user, const std::string& secret, const std::string& service) {
    std::lock_guard lock(mutex_);
    entries_[{service, user}] = secret;
}

int MemoryCredentialStore::calls(Op op) {
    std::lock_guard lock(mutex_);
    // An operation never called reads as 0, because the lookup inserts a zero.
    return calls_[op];
}

}  // namespace velmora::testing
