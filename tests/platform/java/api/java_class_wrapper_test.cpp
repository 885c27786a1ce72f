#include "platform/java/api/java_class_wrapper.h"

#include <gtest/gtest.h>

#include "core/config/engine.h"
#include "core/object/class_db.h"
#include "tests/test_utils/report_counter.h"

namespace {

TEST(JavaClassWrapper, StartUpPublishesTheWrapperAndEveryAnswerIsEmpty) {
    ASSERT_EQ(Engine::get_singleton(), nullptr);
    Engine *engine = memnew(Engine);
    ReportCounter reports;
    register_java_api();
    JavaClassWrapper *published = Object::cast_to<JavaClassWrapper>(engine->get_singleton_object("JavaClassWrapper"));
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(JavaClassWrapper::get_singleton(), published);
    for (const char *name : {"JavaClassWrapper", "JavaClass", "JNISingleton"}) {
        EXPECT_TRUE(ClassDB::can_instance(name)) << name;
    }

    // "wrap" of any name is null; any call on a JavaClass is nil without an error.
    const Variant wrapped = published->call("wrap", "org.example.Widget");
    EXPECT_EQ(wrapped.operator Object *(), nullptr);
    Ref<JavaClass> java_class(Object::cast_to<JavaClass>(ClassDB::instance("JavaClass")));
    ASSERT_TRUE(java_class.is_valid());
    const Variant argument = 3;
    const Variant *args[] = {&argument};
    Variant::CallError ce;
    EXPECT_EQ(java_class->call("getName", args, 1, ce).get_type(), Variant::NIL);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    // A JNISingleton answers as a plain Object: its own methods work, unknown ones do not exist.
    Object *jni = ClassDB::instance("JNISingleton");
    ASSERT_NE(jni, nullptr);
    EXPECT_EQ(String(jni->call("get_class")), "JNISingleton");
    jni->call("no_such_method", args, 1, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    memdelete(jni);

    // A script's new wrapper becomes the class-wide one; the engine singleton stays the first.
    Object *second = ClassDB::instance("JavaClassWrapper");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(JavaClassWrapper::get_singleton(), second);
    EXPECT_EQ(engine->get_singleton_object("JavaClassWrapper"), published);
    memdelete(second);
    EXPECT_EQ(JavaClassWrapper::get_singleton(), nullptr); // never left naming a deleted object

    unregister_java_api();
    EXPECT_EQ(reports.count(), 0);
    memdelete(engine);
}

} // namespace
