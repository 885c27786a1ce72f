#ifndef VEXEL_PROGRESS_BAR_H
#define VEXEL_PROGRESS_BAR_H

// ProgressBar: a Range shown as a horizontal bar, a background style box over the whole control
// and a fill from the left edge whose width follows the ratio, with the percentage as centred
// text. It takes no input.

#include "scene/gui/range.h"

class ProgressBar : public Range {
    VXCLASS(ProgressBar, Range);

    bool percent_visible = true;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    ProgressBar();

    Size2 get_minimum_size() const override;
    void set_percent_visible(bool p_visible);
    bool is_percent_visible() const { return percent_visible; }
};

#endif // VEXEL_PROGRESS_BAR_H
