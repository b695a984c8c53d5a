// The Secret Service (gnome-keyring, KWallet's bridge, ...) through libsecret.
#include <libsecret/secret.h>

#include "native/platform/credential_store.hpp"

namespace velmora {
namespace {

// Stores, reads and deletes secrets through libsecret's blocking calls. Each operation names its
// item by the same schema and the same two attributes, so read and remove find what write stored.
// An error set by the library becomes a Failure through failure_from, while a read or remove that
// matches nothing and sets no error becomes NoEntry. The store object has no fields; it is created
// on the first request and shared by later callers.
const SecretSchema* schema() {
    // One item per (service, account); the schema name keeps our items apart
    // from other programs' passwords.
    static const SecretSchema s = {
        "com.velmoraai.app.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &s;
}

// Takes ownership of the error: its message is copied into the result before the free, so callers
// must not use the pointer afterwards. A null error is allowed and gives the fallback text.
CredentialError failure_from(GError* error, const char* fallback) {
    CredentialError e{CredentialError::Kind::Failure, error && error->message ? error->message : fallback};
    if (error) g_error_free(error);
    return e;
}

class SecretServiceStore final : public CredentialStore {
public:
    CredentialResult<void> write(const std::string& service, const std::string& user, const std::string& secret) override {
        GError* error = nullptr;
        std::string label = service + " " + user;
        gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                                 &error, "service", service.c_str(), "account", user.c_str(), nullptr);
        if (!ok || error) return std::unexpected(failure_from(error, "the secret service did not store the secret"));
        return {};
    }

    CredentialResult<std::string> read(const std::string& service, const std::string& user) override {
        GError* error = nullptr;
        gchar* secret =
            secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(), "account", user.c_str(), nullptr);
        // Checked before the null test below, because a failed lookup also returns null and would
        // otherwise pass for NoEntry.
        if (error) {
            if (secret) secret_password_free(secret);
            return std::unexpected(failure_from(error, "the secret service failed"));
        }
        if (!secret)
            return std::unexpected(CredentialError{CredentialError::Kind::NoEntry, "no matching entry found in secure storage"});
        std::string value(secret);
        secret_password_free(secret);
        return value;
    }

    CredentialResult<void> remove(const std::string& service, const std::string& user) override {
        GError* error = nullptr;
        gboolean removed =
            secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account", user.c_str(), nullptr);
        // FALSE comes back both for a failure and for no match, so the error has to be looked at
        // first to tell them apart.
        if (error) return std::unexpected(failure_from(error, "the secret service failed"));
        if (!removed)
            return std::unexpected(CredentialError{CredentialError::Kind::NoEntry, "no matching entry found in secure storage"});
        return {};
    }
};

}  // namespace

std::shared_ptr<CredentialStore> system_credential_store() {
    static auto store = std::make_shared<SecretServiceStore>();
    return store;
}

}  // namespace velmora
