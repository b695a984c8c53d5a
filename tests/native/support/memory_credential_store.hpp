#pragma once
// A credential store in memory for unit tests, with faults on demand: the
// real store's failures (service gone, locked collection) cannot be made at
// will.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "native/platform/credential_store.hpp"

namespace velmora::testing {

class MemoryCredentialStore final : public CredentialStore {
public:
    enum class Op { Write, Read, Remove };

    CredentialResult<void> write(const std::string& service, const std::string& user, const std::string& secret) override;
    CredentialResult<std::string> read(const std::string& service, const std::string& user) override;
    CredentialResult<void> remove(const std::string& service, const std::string& user) override;

    // Every later call of `op` (of any op when none is given) fails with
    // `message`, until clear_faults().
    void fail(std::optional<Op> op, std::string message);
    void clear_faults();

    std::optional<std::string> peek(const std::string& user, const std::string& service = "com.velmoraai.app");
    void put(const std::string& user, const std::string& secret, const std::string& service = "com.velmoraai.app");
    int calls(Op op);

private:
    std::optional<CredentialError> fault_for(Op op);
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
    std::map<int, std::string> faults_;  // -1: every op
    std::map<Op, int> calls_;
};

}  // namespace velmora::testing
