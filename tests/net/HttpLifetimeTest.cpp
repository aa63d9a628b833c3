// Who owns a transfer and when callbacks run: releasing handles in flight, callbacks that start
// or release requests, and a client that goes away first.
#include "net/NetFixtures.h"

#include <gtest/gtest.h>

#include <memory>

using engine::HttpBody;
using engine::HttpClient;
using engine::HttpRequest;
using net_test::step_until;
using net_test::TestServer;

namespace {

void add_routes(httplib::Server& server, TestServer&)
{
    server.Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    server.Get("/next", [](const httplib::Request&, httplib::Response& res) { res.set_content("second", "text/plain"); });
}

TEST(HttpLifetime, EmptyHandle)
{
    HttpRequest request;
    EXPECT_FALSE(request.valid());
    // An empty handle counts as done, so code that waits on a handle filled in later has to check
    // valid() as well.
    EXPECT_TRUE(request.done());
    EXPECT_FALSE(request.success());
    EXPECT_EQ(request.error_description(), "No request");
    EXPECT_EQ(request.body(), "");
    bool called = false;
    // With no transfer to wait for, the callback runs inside on_complete itself; there is no
    // client here to step.
    request.on_complete([&] { called = true; });
    EXPECT_TRUE(called);
}

TEST(HttpLifetime, ReleasingTheLastHandleInFlightCancelsAtOnce)
{
    net_test::SilentListener silent;
    TestServer server(add_routes);
    HttpClient client;
    bool called = false;
    {
        HttpRequest request = client.get(silent.url("/never"), HttpBody::Text);
        request.on_complete([&] { called = true; });
        HttpRequest copy = request;
        // A few short steps get the connection under way, so the release below hits a transfer in
        // flight.
        for (int i = 0; i < 5; ++i)
            client.step(0.01);
        // Both handles share one request: dropping this one leaves the copy, and the transfer goes
        // on until the closing brace destroys that too.
        request = HttpRequest();
        EXPECT_EQ(client.in_flight(), 1u) << "a copy still holds it";
    }
    // No step runs between the end of the scope and these checks, so the count falls from 1 to 0
    // in the handle's destructor.
    EXPECT_EQ(client.in_flight(), 0u);
    EXPECT_FALSE(client.busy());
    // The connection is closed by the release itself, not by a later step.
    EXPECT_TRUE(silent.next_connection_closed_by_client(std::chrono::seconds(3)));
    // These steps would run a callback that the cancelled transfer had left queued.
    for (int i = 0; i < 5; ++i)
        client.step(0.01);
    EXPECT_FALSE(called);

    HttpRequest after = client.get(server.url("/text"), HttpBody::Text);
    ASSERT_TRUE(step_until(client, [&] { return after.done(); }));
    EXPECT_EQ(after.body(), "hello");
}

TEST(HttpLifetime, CallbackAfterTheEndRunsAtOnce)
{
    TestServer server(add_routes);
    HttpClient client;
    HttpRequest request = client.get(server.url("/text"), HttpBody::Text);
    ASSERT_TRUE(step_until(client, [&] { return request.done(); }));
    int calls = 0;
    request.on_complete([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    // Had the callback also been queued, this step would raise the count to 2.
    client.step(0);
    EXPECT_EQ(calls, 1);
}

TEST(HttpLifetime, CallbackMayStartTheNextRequest)
{
    TestServer server(add_routes);
    HttpClient client;
    // Declared outside the callback, because a handle local to it would be the last one and would
    // cancel the new request on return.
    HttpRequest second;
    HttpRequest first = client.get(server.url("/text"), HttpBody::Text);
    first.on_complete([&] { second = client.get(server.url("/next"), HttpBody::Text); });
    // Until the callback runs, second is empty and already reports done; valid() keeps the wait
    // from ending at once.
    ASSERT_TRUE(step_until(client, [&] { return second.valid() && second.done(); }));
    EXPECT_EQ(first.body(), "hello");
    EXPECT_EQ(second.body(), "second");
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/text");
    EXPECT_EQ(seen[1].path, "/next");
}

TEST(HttpLifetime, CallbackMayReleaseHandles)
{
    TestServer server(add_routes);
    HttpClient client;
    // Several requests tend to finish in one step, so a callback releases requests whose
    // completion is still queued. A released request's callback must never run afterwards.
    constexpr int count = 6;
    std::vector<std::unique_ptr<HttpRequest>> requests;
    std::vector<bool> released(count, false);
    std::vector<int> late_callbacks(count, 0);
    int callbacks = 0;
    for (int i = 0; i < count; ++i) {
        requests.push_back(std::make_unique<HttpRequest>(client.get(server.url("/text"), HttpBody::Text)));
        requests.back()->on_complete([&, i] {
            ++callbacks;
            if (released[std::size_t(i)])
                ++late_callbacks[std::size_t(i)];
            // Release every other request, this one included.
            for (int j = 0; j < count; ++j)
                if (j % 2 == i % 2 && !released[std::size_t(j)]) {
                    released[std::size_t(j)] = true;
                    // When j equals i this destroys the handle whose callback is running, and the
                    // loop still reads i from the closure, so the closure has to outlive that
                    // release.
                    requests[std::size_t(j)].reset();
                }
        });
    }
    // Waits on the client because the handles may already be null.
    ASSERT_TRUE(step_until(client, [&] { return !client.busy(); }));
    EXPECT_EQ(late_callbacks, std::vector<int>(count, 0));
    // The first even callback releases 0, 2 and 4, and the first odd one 1, 3 and 5, so at least
    // two run; with no late ones, exactly two.
    EXPECT_GE(callbacks, 2);
    EXPECT_LE(callbacks, count);
}

TEST(HttpLifetime, ClientGoingFirstLeavesReadableHandles)
{
    net_test::SilentListener silent;
    bool called = false;
    HttpRequest request;
    {
        HttpClient client;
        request = client.get(silent.url("/never"), HttpBody::Text);
        // The callback owns a handle to its own request: nothing may loop or leak on teardown.
        request.on_complete([&called, self = request] { called = true; });
        client.step(0.01);
    }
    // The client's destructor ends the request as a failure without running its callback, and the
    // surviving handle keeps the final state and error text.
    EXPECT_TRUE(request.done());
    EXPECT_FALSE(request.success());
    EXPECT_EQ(request.error_description(), "HTTP client closed");
    EXPECT_FALSE(called);
    EXPECT_TRUE(silent.next_connection_closed_by_client(std::chrono::seconds(3)));
}

}
