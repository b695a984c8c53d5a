#pragma once
// Fan-out of back-end events to every open server-sent-event stream.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pagehost {

class EventStream {
public:
    // Frames queued since the last call, waiting up to `patience` for one.
    std::vector<std::string> take(std::chrono::milliseconds patience) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, patience, [&] { return !queue_.empty() || closed_; });
        std::vector<std::string> out(queue_.begin(), queue_.end());
        queue_.clear();
        return out;
    }
    void push(const std::string& data) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(data);
        }
        ready_.notify_one();
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }
    bool closed() {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> queue_;
    bool closed_ = false;
};

// Every event is numbered, and a reply says how many were sent before it:
// events and replies reach the page on two connections, and the page must
// not see a command end before the events it sent on the way.
class EventHub {
public:
    std::shared_ptr<EventStream> subscribe() {
        auto stream = std::make_shared<EventStream>();
        std::lock_guard lock(mutex_);
        // A new stream learns the count first, so that it never waits for
        // events sent before it was open.
        stream->push(frame(sent_, R"({"event":"__sequence"})"));
        streams_.push_back(stream);
        return stream;
    }
    std::uint64_t sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    void unsubscribe(const std::shared_ptr<EventStream>& stream) {
        stream->close();
        std::lock_guard lock(mutex_);
        std::erase(streams_, stream);
    }
    void broadcast(const std::string& data) {
        std::lock_guard lock(mutex_);
        ++sent_;
        const std::string sse = frame(sent_, data);
        for (auto& stream : streams_) stream->push(sse);
    }
    void close_all() {
        std::lock_guard lock(mutex_);
        for (auto& stream : streams_) stream->close();
    }

private:
    static std::string frame(std::uint64_t id, const std::string& data) {
        return "id: " + std::to_string(id) + "\ndata: " + data + "\n\n";
    }

    std::mutex mutex_;
    std::vector<std::shared_ptr<EventStream>> streams_;
    std::uint64_t sent_ = 0;
};

}  // namespace pagehost
