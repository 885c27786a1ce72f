/*
 * Tests the JSON-RPC processor from request text to reply text, and down to the calls it makes on
 * objects. The fixture gives each test a fresh processor whose scope "t" leads to an RpcTarget.
 * Its "echo" both answers with its arguments and logs them, so a test can compare what was sent
 * back with what was really run. The tests go through message building, routing by scope, batches,
 * methods that a peer must not reach, and objects freed before or during a call. Reply texts are
 * compared whole, with their keys in alphabetical order, while dictionaries are checked in
 * insertion order.
 */
#include "modules/jsonrpc/jsonrpc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/json.h"
#include "core/object/class_db.h"
#include "core/object/func_ref.h"
#include "scene/main/node.h"
#include "core/variant/array.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text_of(const String &p_text) {
    // The UTF-8 buffer is a temporary, so it is copied before the expression ends.
    return std::string(p_text.utf8().get_data());
}

// A scope target. "echo" takes any arguments, logs them and answers them as an array; "add" takes
// exactly two integers.
class RpcTarget : public Object {
    VXCLASS(RpcTarget, Object);

    Variant _echo(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
        r_error.error = Variant::CallError::CALL_OK;
        Array args;
        for (int i = 0; i < p_argcount; i++) {
            (void)args.push_back(*p_args[i]);
        }
        // Logged as JSON text so that tests can compare with plain strings: the params [1,"a"] are
        // logged as [1,"a"], and a call without params as [].
        calls.push_back(text_of(JSON::print(args, "", true)));
        return args;
    }

protected:
    static void _bind_methods() {
        // Bound as vararg so that no argument count is refused: params that were split or wrapped
        // wrongly then show in the log instead of failing the call.
        ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "echo", &RpcTarget::_echo, MethodInfo("echo"));
        ClassDB::bind_method("add", &RpcTarget::add);
        ClassDB::bind_method("free_processor", &RpcTarget::free_processor);
    }

public:
    std::vector<std::string> calls; // the argument list of each "echo" call, as JSON
    int add(int p_a, int p_b) { return p_a + p_b; }
    JSONRPC *processor = nullptr; // freed by "free_processor"
    // Deletes the processor while the processor's own call into this object is still running. The
    // pointer is cleared so that a test can tell the method ran, and the 1 returned is a result
    // that would normally be sent back in a reply.
    int free_processor() {
        memdelete(processor);
        processor = nullptr;
        return 1;
    }
};

class JSONRPCTest : public testing::Test {
protected:
    // The methods are found by name through ClassDB, so both classes are registered once, before
    // the first test of the suite.
    static void SetUpTestSuite() {
        ClassDB::register_class<JSONRPC>();
        ClassDB::register_class<RpcTarget>();
    }
    void SetUp() override {
        rpc = memnew(JSONRPC);
        target = memnew(RpcTarget);
        // The scope does not own its target, so TearDown deletes both objects.
        rpc->set_scope("t", target);
    }
    void TearDown() override {
        memdelete(rpc);
        memdelete(target);
    }
    std::string process(const char *p_text) { return text_of(rpc->process_string(String::utf8(p_text))); }

    JSONRPC *rpc = nullptr;
    RpcTarget *target = nullptr;
};

// Expected for a value that is not a request object and for an empty batch. The id is null because
// there is none to give back.
const char *const INVALID_REQUEST_REPLY = R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})";

// Returns the keys in insertion order, which the sorted JSON text would hide.
std::vector<std::string> keys_of(const Dictionary &p_dict) {
    std::vector<std::string> keys;
    const Array list = p_dict.keys();
    for (int i = 0; i < list.size(); i++) {
        keys.push_back(text_of(list[i]));
    }
    return keys;
}

TEST_F(JSONRPCTest, BuildersInsertTheirKeysInMessageOrder) {
    Array params;
    (void)params.push_back(1);
    Dictionary request = rpc->make_request("m", params, 4);
    EXPECT_EQ(keys_of(request), (std::vector<std::string>{"jsonrpc", "method", "params", "id"}));
    EXPECT_EQ(request["jsonrpc"], Variant("2.0"));
    EXPECT_EQ(request["params"], Variant(params));
    // A notification has no "id" key at all, rather than one holding null.
    EXPECT_EQ(keys_of(rpc->make_notification("m", Variant())), (std::vector<std::string>{"jsonrpc", "method", "params"}));

    Dictionary response = rpc->make_response("r", 4);
    EXPECT_EQ(keys_of(response), (std::vector<std::string>{"jsonrpc", "id", "result"}));
    EXPECT_EQ(response["id"], Variant(4));
    EXPECT_EQ(response["result"], Variant("r"));

    Dictionary error = rpc->make_response_error(JSONRPC::METHOD_NOT_FOUND, "gone");
    EXPECT_EQ(keys_of(error), (std::vector<std::string>{"jsonrpc", "error", "id"}));
    // The id argument was left out, yet the key is present and holds nil, so an error object has
    // the same three keys with or without a known id.
    EXPECT_EQ(error["id"].get_type(), Variant::NIL);
    Dictionary error_object = error["error"];
    EXPECT_EQ(keys_of(error_object), (std::vector<std::string>{"code", "message"}));
    EXPECT_EQ(error_object["code"].get_type(), Variant::INT);
    EXPECT_EQ(error_object["code"], Variant(-32601));
    EXPECT_EQ(error_object["message"], Variant("gone"));
}

TEST_F(JSONRPCTest, AnswersTextsAsJsonRpc) {
    // An empty reply means that nothing is sent back. The calls are what tell a notification that
    // ran from a message that was dropped: "$/cancel" and a "t/echo" without an id both give an
    // empty reply, but the second leaves an entry in the log.
    struct Case {
        const char *input;
        std::string reply;
        std::vector<std::string> calls; // what "echo" received
    };
    // Errors are answered even without an id: "u/echo" has none and still gets a reply with a null
    // id. Text after a complete value, as in "{} 1", is a parse error. "[]" gets a single error
    // object, while "[[]]" is a batch of one bad element and gets an array holding one error.
    const Case cases[] = {
            {"", "", {}},
            {"{} 1", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})", {}},
            {R"({"jsonrpc":"2.0","method":"t/echo","params":[1,"a"],"id":7})",
             R"({"id":7,"jsonrpc":"2.0","result":[1,"a"]})",
             {R"([1,"a"])"}},
            // The id comes back as it was sent, whatever its type; "jsonrpc" is not required.
            {R"({"method":"t/echo","id":{"x":"y"}})", R"({"id":{"x":"y"},"jsonrpc":"2.0","result":[]})", {"[]"}},
            // Notifications: called, not answered.
            {R"({"method":"t/echo","params":[2]})", "", {"[2]"}},
            {R"({"method":"t/echo","params":[3],"id":null})", "", {"[3]"}},
            // A params value that is not an array is the one argument.
            {R"({"method":"t/echo","params":null,"id":1})", R"({"id":1,"jsonrpc":"2.0","result":[null]})", {"[null]"}},
            {R"({"method":"t/echo","params":{"k":2},"id":1})", R"({"id":1,"jsonrpc":"2.0","result":[{"k":2}]})",
             {R"([{"k":2}])"}},
            {R"({"method":"$/cancel","params":[],"id":1})", "", {}},
            {R"({"id":3})", R"({"error":{"code":-32601,"message":"Method not found: "},"id":3,"jsonrpc":"2.0"})", {}},
            // In a set scope the missing method is named without its scope; outside one, whole.
            {R"({"method":"t/nothing","id":1})",
             R"({"error":{"code":-32601,"message":"Method not found: nothing"},"id":1,"jsonrpc":"2.0"})", {}},
            {R"({"method":"u/echo"})", R"({"error":{"code":-32601,"message":"Method not found: u/echo"},"id":null,"jsonrpc":"2.0"})",
             {}},
            // Names without a known scope reach the processor's own methods.
            {R"({"method":"make_response","params":[5,1],"id":2})",
             R"({"id":2,"jsonrpc":"2.0","result":{"id":1,"jsonrpc":"2.0","result":5}})", {}},
            {"5", INVALID_REQUEST_REPLY, {}},
            {R"("text")", INVALID_REQUEST_REPLY, {}},
            {"[]", INVALID_REQUEST_REPLY, {}},
            {"[[]]", "[" + std::string(INVALID_REQUEST_REPLY) + "]", {}},
            // A batch answers element by element; a notification's null keeps its place.
            {R"([{"method":"t/echo","id":1},2,{"method":"t/echo","params":[9]}])",
             R"([{"id":1,"jsonrpc":"2.0","result":[]},)" + std::string(INVALID_REQUEST_REPLY) + ",null]",
             {"[]", "[9]"}},
            {R"([{"method":"t/echo"},{"method":"t/echo"}])", "[null,null]", {"[]", "[]"}},
    };
    for (const Case &c : cases) {
        // The target lives through all the cases, so the log is emptied to hold this case's calls
        // alone.
        target->calls.clear();
        EXPECT_EQ(process(c.input), c.reply) << c.input;
        EXPECT_EQ(target->calls, c.calls) << c.input;
    }
}

TEST_F(JSONRPCTest, ProcessActionRefusesArraysOutsideABatch) {
    Array batch;
    (void)batch.push_back(rpc->make_notification("t/echo", Array()));
    const String expected = String::utf8(INVALID_REQUEST_REPLY);
    EXPECT_EQ(JSON::print(rpc->process_action(batch), "", true), expected);
    // With the second argument true the same array is taken as a batch, and its notification
    // leaves a null in the result.
    EXPECT_EQ(JSON::print(rpc->process_action(batch, true), "", true), "[null]");
    EXPECT_EQ(JSON::print(rpc->process_action(1.5), "", true), expected);
    // One call in all: the array refused above was turned down before its element could run.
    EXPECT_EQ(target->calls.size(), 1u);
}

TEST_F(JSONRPCTest, AbsentParametersAreNil) {
    // A bound method takes an absent parameter as nil (0 here) rather than failing the call.
    EXPECT_EQ(process(R"({"method":"t/add","params":[1],"id":1})"), R"({"id":1,"jsonrpc":"2.0","result":1})");
    EXPECT_EQ(process(R"({"method":"t/add","params":[1,2],"id":1})"), R"({"id":1,"jsonrpc":"2.0","result":3})");
}

TEST_F(JSONRPCTest, ScopesSplitAtTheLastSeparatorAndKeepTheLastTarget) {
    RpcTarget *other = memnew(RpcTarget);
    rpc->set_scope("a/b", other);
    rpc->set_scope("", other);
    // The name is split at its last separator, so this is "echo" in the scope "a/b" and not
    // "b/echo" in a scope "a".
    EXPECT_EQ(process(R"({"method":"a/b/echo","params":[1],"id":1})"), R"({"id":1,"jsonrpc":"2.0","result":[1]})");
    // JSON decodes the two backslashes to one, which makes the name a/b\echo: a backslash
    // separates a scope from its method too.
    EXPECT_EQ(process(R"({"method":"a/b\\echo","params":[2],"id":1})"), R"({"id":1,"jsonrpc":"2.0","result":[2]})");
    // The empty scope takes every name without a separator, so the processor's own are hidden.
    EXPECT_EQ(process(R"({"method":"echo","params":[3]})"), "");
    EXPECT_EQ(other->calls, (std::vector<std::string>{"[1]", "[2]", "[3]"}));

    // Setting a scope again replaces its target: the other object logs [4] and the fixture's
    // target logs nothing.
    rpc->set_scope("t", other);
    EXPECT_EQ(process(R"({"method":"t/echo","params":[4]})"), "");
    EXPECT_EQ(other->calls.back(), "[4]");
    EXPECT_TRUE(target->calls.empty());

    // A null target does not make the scope unknown. The message below names "echo" alone, where
    // an unknown scope would give the whole "t/echo".
    rpc->set_scope("t", nullptr);
    EXPECT_EQ(process(R"({"method":"t/echo","id":5})"),
              R"({"error":{"code":-32601,"message":"Method not found: echo"},"id":5,"jsonrpc":"2.0"})");
    memdelete(other);
}

TEST_F(JSONRPCTest, AFreedTargetAnswersLikeANullOne) {
    RpcTarget *gone = memnew(RpcTarget);
    rpc->set_scope("g", gone);
    // The scope stays set, so the processor has to find out at the time of the request that its
    // target is gone.
    memdelete(gone);
    EXPECT_EQ(process(R"({"method":"g/echo","id":1})"),
              R"({"error":{"code":-32601,"message":"Method not found: echo"},"id":1,"jsonrpc":"2.0"})");
}

// A peer reaches only the methods a scope offers: never "free", nor the reflection that would hand it
// any other method, property, script or signal.
TEST_F(JSONRPCTest, PeersCannotFreeOrReflect) {
    // The ids are taken before any request. Looking them up afterwards shows whether the objects
    // still exist without reading through pointers that might have been freed.
    const ObjectID rpc_id = rpc->get_instance_id();
    const ObjectID target_id = target->get_instance_id();
    for (const char *method : {"free", "t/free", "queue_free", "call", "t/callv", "call_deferred", "set", "t/set_script",
                               "set_meta", "emit_signal", "t/connect", "disconnect", "notification"}) {
        SCOPED_TRACE(method);
        // For a name without a slash, rfind returns npos, and adding 1 wraps to 0, which keeps the
        // whole name. "t/free" becomes "free", the form in which the error message names it.
        const std::string name = std::string(method).substr(std::string(method).rfind('/') + 1);
        const std::string request = std::string(R"({"method":")") + method + R"(","params":["echo"],"id":1})";
        EXPECT_EQ(process(request.c_str()), R"({"error":{"code":-32601,"message":"Method not found: )" + name +
                                                     R"("},"id":1,"jsonrpc":"2.0"})");
    }
    EXPECT_EQ(ObjectDB::get_instance(rpc_id), rpc);
    EXPECT_EQ(ObjectDB::get_instance(target_id), target);
    EXPECT_TRUE(target->calls.empty());
}

// Nor any method that frees, counts references, or calls, sets or notifies by a name the peer
// chooses: propagated to a node's children, it would free the node inside its own walk.
TEST_F(JSONRPCTest, PeersCannotFreeOrNotifyByName) {
    // The suite's setup does not register these two classes. With them registered, their methods
    // can be looked up by name, so a "not found" reply means a refusal and not a class without
    // methods.
    ClassDB::register_class<Node>();
    ClassDB::register_class<FuncRef>();
    Node *parent = memnew(Node);
    Node *child = memnew(Node);
    parent->add_child(child);
    const ObjectID parent_id = parent->get_instance_id();
    const ObjectID child_id = child->get_instance_id();
    Ref<FuncRef> callback;
    callback.instance();
    // Pointed at "echo" so that a call getting through the FuncRef would appear in the target's
    // log.
    callback->set_instance(target);
    callback->set_function("echo");
    rpc->set_scope("n", parent);
    // The scope is given a bare pointer, so the callback variable is what keeps the FuncRef alive
    // during the requests.
    rpc->set_scope("f", callback.ptr());
    const struct {
        const char *method;
        const char *params;
    } cases[] = {
            {"n/propagate_call", R"(["free"])"},
            {"n/propagate_notification", "[1]"},
            {"n/rpc", R"(["free"])"},
            {"n/rpc_id", R"([0, "free"])"},
            {"n/rpc_unreliable", R"(["queue_free"])"},
            {"n/rpc_config", R"(["free", 3])"},
            {"n/rset", R"(["script", null])"},
            {"n/rset_config", R"(["script", 3])"},
            {"f/unreference", "[]"},
            {"f/reference", "[]"},
            {"f/set_function", R"(["free"])"},
            {"f/call_func", "[]"},
            {"f/call_funcv", "[[]]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        // Both scopes here are one letter and a slash, so dropping two characters leaves the
        // method name.
        const std::string name = std::string(c.method).substr(2);
        const std::string request = std::string(R"({"method":")") + c.method + R"(","params":)" + c.params + R"(,"id":1})";
        EXPECT_EQ(process(request.c_str()), R"({"error":{"code":-32601,"message":"Method not found: )" + name +
                                                     R"("},"id":1,"jsonrpc":"2.0"})");
    }
    EXPECT_EQ(ObjectDB::get_instance(parent_id), parent);
    EXPECT_EQ(ObjectDB::get_instance(child_id), child);
    // The one reference is the callback variable's own. Another count would mean that "reference"
    // or "unreference" had run.
    EXPECT_EQ(callback->get_reference_count(), 1);
    EXPECT_EQ(callback->get_function(), StringName("echo"));
    EXPECT_TRUE(target->calls.empty());
    // What the scopes offer of their own is still reached.
    EXPECT_EQ(process(R"({"method":"n/get_child_count","id":2})"), R"({"id":2,"jsonrpc":"2.0","result":1})");
    memdelete(parent);
}

// A scope method that frees the processor gets no reply built on the freed object.
TEST_F(JSONRPCTest, AProcessorFreedByTheCallSendsNothing) {
    // A processor of its own, because TearDown deletes the fixture's one. The call deletes this
    // one, so the test must not do so again.
    JSONRPC *doomed = memnew(JSONRPC);
    doomed->set_scope("t", target);
    target->processor = doomed;
    Dictionary request;
    request["jsonrpc"] = "2.0";
    request["method"] = "t/free_processor";
    request["id"] = 3;
    // The request carries an id, so a normal call would be answered with the result 1. Nil means
    // that no reply was built.
    EXPECT_EQ(doomed->process_action(request).get_type(), Variant::NIL);
    // Nil alone could also come from a request that was ignored. The cleared pointer proves that
    // the method ran.
    EXPECT_EQ(target->processor, nullptr);
}

// A batch whose first call frees the processor (a script's processor driven by name, as a peer's
// text reaches it) ends there: the later calls do not run and nothing is answered.
TEST_F(JSONRPCTest, ABatchEndsWhenACallFreesItsProcessor) {
    JSONRPC *doomed = memnew(JSONRPC);
    doomed->set_scope("t", target);
    target->processor = doomed;
    const Variant reply = doomed->call(
            "process_string",
            R"([{"jsonrpc":"2.0","method":"t/free_processor","id":1},{"jsonrpc":"2.0","method":"t/echo","params":[2],"id":2}])");
    // The result is an empty string rather than nil, the same as when process_string has nothing
    // to answer.
    EXPECT_EQ(reply, Variant(String()));
    EXPECT_EQ(target->processor, nullptr);
    // The second element asks for "echo", so an empty log shows that the batch stopped after the
    // first.
    EXPECT_TRUE(target->calls.empty());
}

// Uses no fixture, so it registers the class itself and can also run alone.
TEST(JSONRPCRegistration, ScriptsSeeTheClassItsMethodsAndErrorCodes) {
    ClassDB::register_class<JSONRPC>();
    EXPECT_TRUE(ClassDB::can_instance("JSONRPC"));
    EXPECT_EQ(ClassDB::get_parent_class("JSONRPC"), StringName("Object"));
    // The argument count includes the arguments with defaults: 2 and 1 for process_action means
    // one required and one optional.
    const struct {
        const char *name;
        int arguments;
        int defaults;
    } methods[] = {
            {"set_scope", 2, 0},      {"process_action", 2, 1},    {"process_string", 1, 0},
            {"make_request", 3, 0},   {"make_response", 2, 0},     {"make_notification", 2, 0},
            {"make_response_error", 3, 1},
    };
    for (const auto &m : methods) {
        MethodBind *bind = ClassDB::get_method("JSONRPC", m.name);
        // Asserted rather than expected, because the lines below call through the pointer.
        ASSERT_NE(bind, nullptr) << m.name;
        EXPECT_EQ(bind->get_argument_count(), m.arguments) << m.name;
        EXPECT_EQ(bind->get_default_argument_count(), m.defaults) << m.name;
    }
    const struct {
        const char *name;
        int value;
    } constants[] = {{"PARSE_ERROR", -32700},     {"INVALID_REQUEST", -32600}, {"METHOD_NOT_FOUND", -32601},
                     {"INVALID_PARAMS", -32602},  {"INTERNAL_ERROR", -32603}};
    for (const auto &c : constants) {
        // Starts as false, so the lookup itself has to report that the constant exists, whatever
        // value it returns.
        bool valid = false;
        EXPECT_EQ(ClassDB::get_integer_constant("JSONRPC", c.name, &valid), c.value) << c.name;
        EXPECT_TRUE(valid) << c.name;
    }
    Object *made = ClassDB::instance("JSONRPC");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->is_class("Object"));
    EXPECT_EQ(made->get_class(), "JSONRPC");
    // ClassDB::instance hands over a plain Object that no reference holds, so the test deletes it.
    memdelete(made);
}

} // namespace
