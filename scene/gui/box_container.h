#ifndef VEXEL_BOX_CONTAINER_H
#define VEXEL_BOX_CONTAINER_H

// BoxContainer: lays its Control children out one after another along one axis, a row for
// HBoxContainer and a column for VBoxContainer, with the theme constant "separation" between
// them. Each child gets at least its minimum length; children that expand share the spare length
// by their stretch ratios; when none stretches the row is aligned at the begin, centre or end.

#include "scene/gui/container.h"

class BoxContainer : public Container {
    VXCLASS(BoxContainer, Container);

public:
    enum AlignMode : int {
        ALIGN_BEGIN,
        ALIGN_CENTER,
        ALIGN_END,
    };

private:
    bool vertical = false;
    AlignMode align = ALIGN_BEGIN;

    void _resort();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    explicit BoxContainer(bool p_vertical = false);

    // A plain Control that expands along the axis, added last or (p_begin) first.
    void add_spacer(bool p_begin);
    void set_alignment(AlignMode p_align);
    AlignMode get_alignment() const { return align; }
    Size2 get_minimum_size() const override;
};

class HBoxContainer : public BoxContainer {
    VXCLASS(HBoxContainer, BoxContainer);

protected:
    static void _bind_methods() {}

public:
    HBoxContainer() : BoxContainer(false) {}
};

class VBoxContainer : public BoxContainer {
    VXCLASS(VBoxContainer, BoxContainer);

protected:
    static void _bind_methods() {}

public:
    // A caption line above p_control, which goes inside its own margin container (expanding when
    // asked): how dialogs stack captioned sections.
    void add_captioned_child(const String &p_caption, Control *p_control, bool p_expand = false);

    VBoxContainer() : BoxContainer(true) {}
};

VARIANT_ENUM_CAST(BoxContainer::AlignMode);

#endif // VEXEL_BOX_CONTAINER_H
