/*
 * Checks how Theme validates, stores, renames, removes, lists and saves its items, and which steps
 * make it emit "changed". The ThemeTest fixture ties a SignalLogger to a new theme, and a test
 * reads the emissions back as a count taken from the common event log. That count runs on until
 * the log is emptied, so tests clear it just before the step they measure. Refused calls are seen
 * through a ReportCounter declared ahead of them, with the report count asserted before single
 * reports are indexed. Separate suites cover the property list and the trip through saved files.
 */
#include "scene/resources/theme.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Keeps the list's own order, so a comparison with the result checks the order as well as the
// contents. Use it for listings whose order is part of the contract.
std::vector<std::string> names(const List<StringName> &p_list) {
    std::vector<std::string> out;
    for (const List<StringName>::Element *e = p_list.front(); e; e = e->next()) {
        out.push_back(text(String(e->get())));
    }
    return out;
}

// Counts the theme's "changed" emissions.
class ThemeTest : public ::testing::Test {
protected:
    Ref<Theme> theme;
    // Owned by hand: SetUp allocates it with memnew and TearDown must release it with memdelete.
    SignalLogger *logger = nullptr;

    void SetUp() override {
        theme.instance();
        logger = memnew(SignalLogger);
        // Entries left by an earlier test would otherwise be counted by changes().
        event_log().clear();
        // The last argument is the tag that changes() filters on, so the two strings must stay the
        // same.
        logger->watch(theme.ptr(), "changed", "theme");
    }
    // Runs before the fixture's members are destroyed, so the logger goes while the theme is still
    // alive.
    void TearDown() override { memdelete(logger); }
    size_t changes() const { return event_log().filtered("theme").size(); }
};

// Item and type names follow the same character rule and differ only in the empty string, which is
// a valid type but not a valid item.
TEST_F(ThemeTest, NamesAreAsciiWordsAndTheTypeMayBeEmpty) {
    const struct {
        const char *name;
        bool valid_item;
        bool valid_type;
    } cases[] = {
        {"", false, true},          {"font_color", true, true}, {"Button2", true, true},
        {"a b", false, false},      {"a-b", false, false},      {"a.b", false, false},
        {"\xc3\xa9t\xc3\xa9", false, false},
    };
    for (const auto &c : cases) {
        // Decoding as UTF-8 lets the last case reach the check as letters outside ASCII instead of
        // as separate raw bytes.
        const String name = String::utf8(c.name);
        EXPECT_EQ(Theme::is_valid_item_name(name), c.valid_item) << c.name;
        EXPECT_EQ(Theme::is_valid_type_name(name), c.valid_type) << c.name;
    }

    ReportCounter reports;
    // The empty name is refused before the null texture matters; a null texture under a valid name
    // would be stored.
    theme->set_icon("", "Button", Ref<Texture>());
    theme->set_color("bad name", "bad type", Color(1, 0, 0)); // only the item name is reported
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!is_valid_item_name(p_name)\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "Invalid item name: ''");
    EXPECT_EQ(reports.reports()[1].message, "Invalid item name: 'bad name'");
    // The report names the setter that was called, so the check is reported from set_color itself
    // and not from a helper.
    EXPECT_EQ(reports.last().function, "set_color");
    // A refused setter leaves the theme as it was and therefore stays silent.
    EXPECT_EQ(changes(), 0u);

    // The empty type goes through the same path as a named one: the item is stored and announced
    // once.
    theme->set_color("tint", "", Color(1, 0, 0));
    EXPECT_TRUE(theme->has_color("tint", ""));
    EXPECT_EQ(changes(), 1u);
}

TEST_F(ThemeTest, MissingItemsReadAsFallbacksAndCreateNothing) {
    EXPECT_EQ(theme->get_color("x", "Label"), Color(0, 0, 0, 1));
    EXPECT_EQ(theme->get_constant("x", "Label"), 0);
    Ref<Theme> other;
    other.instance();
    // Theme, item name and type all differ between the two sides, so equality here means one
    // common object, not a default made per theme.
    EXPECT_EQ(theme->get_stylebox("x", "Label"), other->get_stylebox("y", "Tree")); // the shared fallback
    EXPECT_FALSE(theme->has_color("x", "Label"));
    // The reads above must not add a "Label" entry as a side effect, or types would appear in
    // listings and saved files just from being queried.
    EXPECT_EQ(theme->get_color_types().size(), 0);

    // A null icon exists: listed and clearable, but it neither tests true nor reads back.
    theme->set_icon("arrow", "Tree", Ref<Texture>());
    // The has query looks at the stored value, while listing and clearing go by the key. That is
    // why a null icon can be missing here and still appear in the list below.
    EXPECT_FALSE(theme->has_icon("arrow", "Tree"));
    List<StringName> icons;
    theme->get_icon_list("Tree", &icons);
    EXPECT_EQ(names(icons), std::vector<std::string>{"arrow"});
    ReportCounter reports;
    theme->clear_icon("arrow", "Tree");
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(theme->get_icon_types().size(), 1); // the emptied type stays
    // The second clear finds the type "Tree" still there but no "arrow" in it, so the complaint is
    // about the item. The "Nope" call further down fails one step earlier, at the type.
    theme->clear_icon("arrow", "Tree");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Cannot clear the icon 'arrow' because it does not exist.");
    theme->clear_icon("arrow", "Nope");
    EXPECT_EQ(reports.last().error, "Condition \"!icon_map.has(p_theme_type)\" is true.");
    EXPECT_EQ(reports.last().message, "Cannot clear the icon 'arrow' because the node type 'Nope' does not exist.");
}

// Five refused renames, each giving exactly one report, so a rename stops at the first check that
// fails and changes nothing. The valid rename at the end relies on "a" and "b" having survived
// them.
TEST_F(ThemeTest, RenameChecksInOrder) {
    theme->set_color("a", "Label", Color(1, 0, 0));
    theme->set_color("b", "Label", Color(0, 1, 0));
    ReportCounter reports;
    // Renaming to the same name is not a silent no-op: the new name is looked up first and found
    // to be taken, by the item itself.
    theme->rename_color("a", "a", "Label");
    theme->rename_color("a", "b", "Label");
    theme->rename_color("zz", "c", "Label");
    theme->rename_color("a", "c", "Nope");
    theme->rename_color("a", "", "Label");
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Condition \"color_map[p_theme_type].has(p_name)\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "Cannot rename the color 'a' because the new name 'a' already exists.");
    EXPECT_EQ(reports.reports()[2].message, "Cannot rename the color 'zz' because it does not exist.");
    EXPECT_EQ(reports.reports()[3].message,
              "Cannot rename the color 'a' because the node type 'Nope' does not exist.");
    EXPECT_EQ(reports.reports()[4].message, "Invalid item name: ''");
    // The two setters at the top have already been logged, so the rename is measured against this
    // starting count.
    const size_t before = changes();
    theme->rename_color("a", "c", "Label");
    // A rename is one change to listeners, not a removal followed by an addition.
    EXPECT_EQ(changes(), before + 1);
    EXPECT_EQ(theme->get_color("c", "Label"), Color(1, 0, 0));
    EXPECT_FALSE(theme->has_color("a", "Label"));
}

// A theme forwards a stored resource's "changed" signal as its own. It has to keep one connection
// per resource however many slots use it, and drop it only when the last slot lets go.
TEST_F(ThemeTest, StoredResourcesForwardChangesOncePerThemeWhileAnySlotHoldsThem) {
    Ref<StyleBoxEmpty> box;
    box.instance();
    // After these three calls two slots hold the box. Storing it again in "hover" gives up one use
    // and takes another, so the total stays at two.
    theme->set_stylebox("normal", "Button", box);
    theme->set_stylebox("hover", "Button", box);
    theme->set_stylebox("hover", "Button", box); // same slot again: still counted once
    // The setters above emitted too; only the forwarded signal should be counted from here.
    event_log().clear();
    box->emit_changed();
    EXPECT_EQ(changes(), 1u);
    // Uses go from two to one. "hover" still holds the box, so the connection must survive this.
    theme->clear_stylebox("normal", "Button");
    event_log().clear();
    box->emit_changed();
    EXPECT_EQ(changes(), 1u);
    // Uses go from one to zero and the connection ends. Had the repeated "hover" call been counted
    // as a third use, one would be left over here and the next emission would still come through.
    theme->clear_stylebox("hover", "Button");
    event_log().clear();
    box->emit_changed();
    EXPECT_EQ(changes(), 0u);

    // Muting covers both sources: the setter's own signal and the one forwarded from the box. The
    // count below spans both calls.
    theme->set_changes_muted(true);
    theme->set_stylebox("normal", "Button", box);
    box->emit_changed();
    EXPECT_EQ(changes(), 0u);
    theme->set_changes_muted(false);
}

TEST_F(ThemeTest, SavedUnderItsOwnExtension) {
    EXPECT_EQ(theme->get_base_extension(), "theme");
    List<String> extensions;
    // Asks the registered savers rather than the resource, so it also shows that one of them
    // accepts a Theme under this extension.
    ResourceSaver::get_recognized_extensions(theme, &extensions);
    // List::find gives a null element when the value is absent.
    EXPECT_NE(extensions.find("theme"), nullptr);
}

// Once a default font is set, has_font and get_font answer with it even for names and types that
// were never stored.
TEST_F(ThemeTest, DefaultFontAnswersEveryFontQuery) {
    Ref<BitmapFont> font;
    font.instance();
    EXPECT_FALSE(theme->has_font("any", "Anything"));
    theme->set_default_font(font);
    EXPECT_EQ(changes(), 1u);
    theme->set_default_font(font);
    EXPECT_EQ(changes(), 1u); // the same font: nothing
    EXPECT_TRUE(theme->has_font("any", "Anything"));
    EXPECT_EQ(theme->get_font("any", "Anything"), font);
}

// The generic setter compares only the Variant's basic type with the one the data type calls for.
// Finer mismatches, such as the wrong class of object, get past that check and end as null items.
TEST_F(ThemeTest, GenericSetterChecksTheVariantType) {
    ReportCounter reports;
    // An empty Variant is Nil, not a null Object, so it is refused instead of being stored as a
    // null font.
    theme->set_theme_item(Theme::DATA_TYPE_FONT, "font", "Label", Variant());
    // No conversion is tried: a float is refused for an integer constant, not cut down to 1.
    theme->set_theme_item(Theme::DATA_TYPE_CONSTANT, "sep", "Label", Variant(1.5));
    // An out-of-range data type is ignored without a report, which is why three calls give a count
    // of two.
    theme->set_theme_item(Theme::DATA_TYPE_MAX, "x", "Label", Variant(1));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].message, "Theme item's data type (Object) does not match Variant's type (Nil).");
    EXPECT_EQ(reports.reports()[1].message, "Theme item's data type (int) does not match Variant's type (float).");

    Ref<StyleBoxEmpty> not_a_font;
    not_a_font.instance();
    // A style box is an Object like a font, so the type check lets it through; turning it into a
    // font then yields null, and that null is stored.
    theme->set_theme_item(Theme::DATA_TYPE_FONT, "font", "Label", Variant(not_a_font.ptr()));
    List<StringName> fonts;
    theme->get_font_list("Label", &fonts);
    EXPECT_EQ(names(fonts), std::vector<std::string>{"font"}); // stored as a null font
    // The entry is listed but holds null, and this theme has no default font that could answer in
    // its place.
    EXPECT_FALSE(theme->has_theme_item(Theme::DATA_TYPE_FONT, "font", "Label"));
    theme->set_theme_item(Theme::DATA_TYPE_CONSTANT, "sep", "Label", Variant(4));
    EXPECT_EQ(theme->get_theme_item(Theme::DATA_TYPE_CONSTANT, "sep", "Label"), Variant(4));
}

TEST_F(ThemeTest, VariationsAreRecordedAndListedDepthFirst) {
    ReportCounter reports;
    // "Control" is a registered class, and its place in the hierarchy comes from that
    // registration, so it cannot also be given a variation base.
    theme->set_type_variation("Control", "Label");
    theme->set_type_variation("V", "");
    // The refused call above recorded nothing, so there is no "V" to clear.
    theme->clear_type_variation("V");
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[0].message,
              "A type associated with a built-in class cannot be marked as a variation of another type.");
    EXPECT_EQ(reports.reports()[1].message, "An empty theme type cannot be the base type of a variation. Use "
                                            "clear_type_variation() instead if you want to unmark 'V' as a variation.");
    EXPECT_EQ(reports.reports()[2].message, "Cannot clear the type variation 'V' because it does not exist.");

    theme->set_type_variation("V1", "Button");
    theme->set_type_variation("V2", "Button");
    theme->set_type_variation("W", "V1");
    List<StringName> list;
    theme->get_type_variation_list("Button", &list);
    // W follows its own base V1 directly. A breadth-first walk would give V1, V2, W instead.
    EXPECT_EQ(names(list), (std::vector<std::string>{"V1", "W", "V2"}));
    // Only the direct base counts: W reaches Button through V1 and is still not a variation of
    // Button.
    EXPECT_FALSE(theme->is_type_variation("W", "Button"));

    // Giving V2 a new base has to move it. If the old link stayed, V2 would remain in Button's
    // listing below.
    theme->set_type_variation("V2", "Label");
    EXPECT_FALSE(theme->is_type_variation("V2", "Button"));
    EXPECT_TRUE(theme->is_type_variation("V2", "Label"));
    // Emptied so that the names from the first query cannot mix with those of the second.
    list.clear();
    theme->get_type_variation_list("Button", &list);
    EXPECT_EQ(names(list), (std::vector<std::string>{"V1", "W"}));
    theme->clear_type_variation("V2");
    EXPECT_EQ(theme->get_type_variation_base("V2"), StringName());
}

// The result starts with the variation chain, from the variation down to its final base, and goes
// on with the base type and its parent classes. No name appears twice.
TEST_F(ThemeTest, TypeDependenciesWalkVariationsThenClasses) {
    theme->set_type_variation("V", "Control");
    theme->set_type_variation("V2", "V");
    // For {"Node", "V"} the chain gives V and then Control. The class walk starts from the given
    // base Node, so Control's parent CanvasItem is not listed. For {"Control", "V2"} chain and
    // base meet in Control, which is listed once. Names that are neither a class nor a recorded
    // variation appear alone, without parents.
    const struct {
        const char *base;
        const char *variation;
        std::vector<std::string> expected;
    } cases[] = {
        {"Control", "", {"Control", "CanvasItem", "Node", "Object"}},
        {"Control", "V2", {"V2", "V", "Control", "CanvasItem", "Node", "Object"}},
        {"Node", "V", {"V", "Control", "Node", "Object"}},
        {"NoSuchType", "", {"NoSuchType"}},
        {"Node", "Unknown", {"Unknown", "Node", "Object"}},
    };
    for (const auto &c : cases) {
        List<StringName> list;
        theme->get_type_dependencies(c.base, c.variation, &list);
        EXPECT_EQ(names(list), c.expected) << c.base << " " << c.variation;
    }
}

// The setter accepts loops, so the walks must stop by themselves; without that these queries would
// never return.
TEST_F(ThemeTest, LoopingVariationsEndTheDependencyWalk) {
    theme->set_type_variation("A", "B");
    theme->set_type_variation("B", "A");
    theme->set_type_variation("S", "S");
    List<StringName> list;
    // The walk takes A, then B, and stops because B leads back to A. The class part from Node
    // follows as usual.
    theme->get_type_dependencies("Node", "A", &list);
    EXPECT_EQ(names(list), (std::vector<std::string>{"A", "B", "Node", "Object"}));
    list.clear();
    theme->get_type_dependencies("Node", "S", &list);
    EXPECT_EQ(names(list), (std::vector<std::string>{"S", "Node", "Object"}));
    list.clear();
    // B is based on A and A on B, so the start type turns up among its own variations, once.
    theme->get_type_variation_list("A", &list);
    EXPECT_EQ(names(list), (std::vector<std::string>{"B", "A"}));
}

// The stored form: items as prefixed properties, listed sorted under one group per type.
TEST(ThemePropertiesTest, ItemsArePropertiesSortedAndGroupedByType) {
    Ref<Theme> theme;
    theme.instance();
    Ref<StyleBoxFlat> box;
    box.instance();
    // The items are added in no particular order, Panel before Button, so the sorted listing below
    // cannot come from the order of the calls.
    theme->set_stylebox("panel", "Panel", box);
    theme->set_color("font_color", "Button", Color(1, 0, 0));
    theme->set_constant("hseparation", "Button", 7);
    theme->set_icon("missing", "Button", Ref<Texture>()); // a null item keeps its place
    theme->set_type_variation("FancyButton", "Button");
    theme->set_color("tint", "", Color(0, 1, 0)); // the empty type is a type too

    List<PropertyInfo> list;
    theme->get_property_list(&list);
    std::vector<std::string> own; // after the registered "default_font", before Object's "script"
    bool in_items = false;
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        const PropertyInfo &pi = e->get();
        if (pi.name == "script") {
            break;
        }
        if (in_items) {
            // A group entry is written as its name plus its prefix in brackets, for example
            // "Button [Button/]", so that headings and items can be told apart in one list.
            own.push_back(text(pi.name) + (pi.usage & PROPERTY_USAGE_GROUP ? " [" + text(pi.hint_string) + "]" : ""));
        }
        // Updated after the push above, so "default_font" itself is not collected and collection
        // starts with the next entry.
        in_items = in_items || pi.name == "default_font";
        if (pi.name == "Button/icons/missing") {
            EXPECT_EQ(pi.usage, 16391u);
            EXPECT_EQ(pi.hint, PROPERTY_HINT_RESOURCE_TYPE);
            EXPECT_EQ(pi.hint_string, "Texture");
        }
    }
        // The walk starts with the empty type as "previous", so the empty type's run has no group.
    EXPECT_EQ(own, (std::vector<std::string>{"/colors/tint", "Button [Button/]", "Button/colors/font_color",
                                             "Button/constants/hseparation", "Button/icons/missing",
                                             "FancyButton [FancyButton/]", "FancyButton/base_type", "Panel [Panel/]",
                                             "Panel/styles/panel"}));

    // Reading and writing single items by name.
    EXPECT_EQ(theme->get("Button/colors/font_color"), Variant(Color(1, 0, 0)));
    EXPECT_EQ(theme->get("FancyButton/base_type"), Variant(String("Button")));
    EXPECT_TRUE(theme->get("Button/icons/missing").is_zero()); // null, not the fallback icon
    theme->set("Button/constants/hseparation/extra", 9);      // parts past the third are ignored
    EXPECT_EQ(theme->get_constant("hseparation", "Button"), 9);
    bool valid = false;
    // "sizes" is not one of the item kinds, so the property is reported as not handled.
    theme->set("Button/sizes/x", 1, &valid);
    EXPECT_FALSE(valid);
    // The write succeeds although the value is unusable, and it creates the type "Label", which is
    // why Label is in the type list checked at the end.
    theme->set("Label/styles/normal", Variant(theme.ptr()), &valid); // not a style box: a null item
    EXPECT_TRUE(valid);
    EXPECT_TRUE(theme->get("Label/styles/normal").is_zero());

    // Types of any kind but shaders and variations, once each.
    PoolStringArray types = theme->get_type_list();
    std::vector<std::string> sorted;
    for (int i = 0; i < types.size(); i++) {
        sorted.push_back(text(types[i]));
    }
    std::sort(sorted.begin(), sorted.end());
    // FancyButton is missing because it exists only as a variation and has no items. Label is
    // there through its null style box alone, and the empty string through "tint".
    EXPECT_EQ(sorted, (std::vector<std::string>{"", "Button", "Label", "Panel"}));
}

class ThemeFilesTest : public ResourceFilesTest {};

TEST_F(ThemeFilesTest, ThemesRoundTripInTextAndBinaryForm) {
    // The extension picks the format, .tres for text and .res for binary, and both must give the
    // same theme back. The name is attached to the checks to show which format failed.
    for (const char *name : {"theme.tres", "theme.res"}) {
        Ref<Theme> theme;
        theme.instance();
        Ref<StyleBoxFlat> box;
        box.instance();
        // Set on the nested resource to show that its own properties are saved with the theme, not
        // just the fact that a box exists.
        box->set_border_width_all(2);
        theme->set_stylebox("panel", "Panel", box);
        // One half is exact in binary floating point, so the text form cannot introduce a rounding
        // difference and plain equality works.
        theme->set_color("font_color", "Button", Color(1, 0.5f, 0));
        theme->set_constant("hseparation", "Button", -3);
        theme->set_icon("missing", "Button", Ref<Texture>());
        theme->set_font("title", "Window", Ref<Font>());
        theme->set_type_variation("FancyButton", "Button");

        Ref<Theme> loaded(round_trip(theme, name));
        ASSERT_TRUE(loaded.is_valid()) << name;
        EXPECT_EQ(loaded->get_color("font_color", "Button"), Color(1, 0.5f, 0)) << name;
        EXPECT_EQ(loaded->get_constant("hseparation", "Button"), -3) << name;
        EXPECT_EQ(loaded->get_type_variation_base("FancyButton"), "Button") << name;
        // Passing through Variant narrows the StyleBox to a StyleBoxFlat. Another class would give
        // a null reference, which the assertion stops before it is used.
        Ref<StyleBoxFlat> loaded_box(Variant(loaded->get_stylebox("panel", "Panel").ptr()));
        ASSERT_TRUE(loaded_box.is_valid()) << name;
        EXPECT_EQ(loaded_box->get_border_width(MARGIN_TOP), 2) << name;
        // The null items came back as null entries.
        List<StringName> icons;
        loaded->get_icon_list("Button", &icons);
        EXPECT_EQ(names(icons), (std::vector<std::string>{"missing"})) << name;
        EXPECT_FALSE(loaded->has_icon("missing", "Button")) << name;
        List<StringName> fonts;
        loaded->get_font_list("Window", &fonts);
        EXPECT_EQ(names(fonts), (std::vector<std::string>{"title"})) << name;
    }
}

// Sorts its result, unlike names(), so it suits listings whose order the tests do not rely on.
std::vector<std::string> strings(const PoolStringArray &p_array) {
    std::vector<std::string> out;
    for (int i = 0; i < p_array.size(); i++) {
        out.push_back(text(p_array[i]));
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(ThemeTest, AddTypeMakesEmptyTypesAndAnnouncesOnce) {
    theme->set_color("keep", "Button", Color(1, 0, 0));
    event_log().clear();
    // Button already exists, yet the call still emits once; with Panel that makes the two changes
    // counted below.
    theme->add_type("Button");
    theme->add_type("Panel");
    EXPECT_EQ(changes(), 2u);
    EXPECT_EQ(theme->get_color("keep", "Button"), Color(1, 0, 0)); // an existing type is untouched
    EXPECT_EQ(strings(theme->get_type_list()), (std::vector<std::string>{"Button", "Panel"}));
    // No style box was ever set, so both names are here only because add_type enters the type
    // under every item kind.
    EXPECT_EQ(strings(theme->get_theme_item_types(Theme::DATA_TYPE_STYLEBOX)),
              (std::vector<std::string>{"Button", "Panel"}));

    ReportCounter reports;
    event_log().clear();
    theme->add_type("a b");
    EXPECT_EQ(reports.count(), 5); // one per kind
    // The signal goes out once even though each kind refused the name.
    EXPECT_EQ(changes(), 1u);
}

// Removing a type must also end the connections to its resources and undo the variations built on
// it, directly or through another variation.
TEST_F(ThemeTest, RemoveTypeDropsItemsConnectionsAndVariationLinks) {
    Ref<StyleBoxEmpty> box;
    box.instance();
    theme->set_stylebox("normal", "Button", box);
    theme->set_color("font_color", "Button", Color(1, 0, 0));
    theme->set_color("font_color", "Label", Color(0, 1, 0));
    theme->set_type_variation("FancyButton", "Button");
    // Makes a chain of two, FancierButton to FancyButton to Button. Removing Button breaks both
    // links, not just the nearer one.
    theme->set_type_variation("FancierButton", "FancyButton");
    theme->remove_type("Button");
    EXPECT_FALSE(theme->has_color("font_color", "Button"));
    EXPECT_FALSE(theme->has_stylebox("normal", "Button"));
    // The same item name under another type must not be touched.
    EXPECT_TRUE(theme->has_color("font_color", "Label"));
    EXPECT_FALSE(theme->is_type_variation("FancyButton", "Button"));
    EXPECT_FALSE(theme->is_type_variation("FancierButton", "FancyButton"));
    // Drops whatever the removal itself emitted, leaving only a possible forwarded signal to
    // count.
    event_log().clear();
    box->emit_changed(); // no longer connected
    EXPECT_EQ(changes(), 0u);
}

TEST_F(ThemeTest, ClearEmptiesEverythingButTheDefaultFont) {
    Ref<BitmapFont> font;
    font.instance();
    Ref<StyleBoxEmpty> box;
    box.instance();
    theme->set_default_font(font);
    theme->set_stylebox("normal", "Button", box);
    theme->set_constant("sep", "Box", 4);
    theme->set_type_variation("FancyButton", "Button");
    event_log().clear();
    theme->clear();
    // Three kinds of content disappear in one call, but listeners hear of it once.
    EXPECT_EQ(changes(), 1u);
    EXPECT_TRUE(theme->get_type_list().empty());
    EXPECT_EQ(theme->get_type_variation_base("FancyButton"), StringName());
    EXPECT_EQ(theme->get_default_font(), font);
    event_log().clear();
    box->emit_changed();
    EXPECT_EQ(changes(), 0u);
    font->emit_changed(); // the default font stays connected
    EXPECT_EQ(changes(), 1u);
}

// Copying and merging differ in what survives. The copy replaces plain values as a whole and
// leaves variations out; the merge keeps items that the other theme lacks, overwrites shared ones
// and brings the variations along.
TEST_F(ThemeTest, CopyReplacesValuesAndKeepsResourcesMergeSetsOver) {
    Ref<Theme> other;
    other.instance();
    Ref<StyleBoxEmpty> other_box;
    other_box.instance();
    other->set_stylebox("normal", "Button", other_box);
    other->set_color("font_color", "Button", Color(0, 0, 1));
    other->set_type_variation("Fancy", "Button");

    Ref<StyleBoxEmpty> own_box;
    own_box.instance();
    theme->set_stylebox("hover", "Button", own_box);
    theme->set_color("own", "Label", Color(1, 1, 1));
    event_log().clear();
    theme->copy_theme(other);
    EXPECT_EQ(changes(), 1u);
    EXPECT_EQ(theme->get_stylebox("normal", "Button"), other_box);
    EXPECT_EQ(theme->get_stylebox("hover", "Button"), own_box); // resources of its own stay
    EXPECT_FALSE(theme->has_color("own", "Label"));             // colours are replaced whole
    EXPECT_EQ(theme->get_color("font_color", "Button"), Color(0, 0, 1));
    EXPECT_EQ(theme->get_type_variation_base("Fancy"), StringName()); // variations are not copied

    // Removes what the copy left behind, so that the merge starts from known contents.
    theme->clear();
    theme->set_color("own", "Label", Color(1, 1, 1));
    theme->set_color("font_color", "Button", Color(1, 0, 0));
    event_log().clear();
    // "font_color" exists in both themes and turns from red to the other theme's blue, while "own"
    // exists only here and stays.
    theme->merge_with(other);
    EXPECT_EQ(changes(), 1u);
    EXPECT_TRUE(theme->has_color("own", "Label"));
    EXPECT_EQ(theme->get_color("font_color", "Button"), Color(0, 0, 1));
    EXPECT_EQ(theme->get_type_variation_base("Fancy"), "Button");
    // Merging null changes nothing and stays silent, so the count is still 1. Copying null, below,
    // empties the theme.
    theme->merge_with(Ref<Theme>());
    EXPECT_EQ(changes(), 1u);

    theme->copy_theme(Ref<Theme>()); // null: clears
    EXPECT_TRUE(theme->get_type_list().empty());
}

TEST_F(ThemeTest, OperationsByDataType) {
    // Both items share the type "T" but differ in kind, so each listing below must show only its
    // own.
    theme->set_color("a", "T", Color());
    theme->set_constant("b", "T", 1);
    EXPECT_EQ(strings(theme->get_theme_item_list(Theme::DATA_TYPE_COLOR, "T")), (std::vector<std::string>{"a"}));
    EXPECT_EQ(strings(theme->get_theme_item_list(Theme::DATA_TYPE_CONSTANT, "T")), (std::vector<std::string>{"b"}));
    // DATA_TYPE_MAX lies past the real kinds and gives empty results, so callers need no range
    // check of their own for these queries.
    EXPECT_TRUE(theme->get_theme_item_list(Theme::DATA_TYPE_MAX, "T").empty());
    EXPECT_TRUE(theme->get_theme_item_types(Theme::DATA_TYPE_MAX).empty());
    theme->clear_theme_item(Theme::DATA_TYPE_CONSTANT, "b", "T");
    EXPECT_FALSE(theme->has_constant("b", "T"));
    theme->clear_theme_item(Theme::DATA_TYPE_MAX, "a", "T"); // does nothing
    EXPECT_TRUE(theme->has_color("a", "T"));
}

} // namespace
