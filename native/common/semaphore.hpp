#pragma once
// A counting semaphore whose permit is held by a scoped guard; the session
// refresh holds the one permit for its whole renewal.
#include <semaphore>

namespace velmora {

class Semaphore {
public:
    explicit Semaphore(int permits) : sem_(permits) {}

    class Permit {
    public:
        explicit Permit(Semaphore& owner) : owner_(&owner) { owner_->sem_.acquire(); }
        Permit(const Permit&) = delete;
        Permit& operator=(const Permit&) = delete;
        ~Permit() { owner_->sem_.release(); }

    private:
        Semaphore* owner_;
    };

    Permit acquire() { return Permit(*this); }

private:
    std::counting_semaphore<64> sem_;
};

}  // namespace velmora
