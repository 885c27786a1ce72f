#ifndef VEXEL_GRID_CONTAINER_H
#define VEXEL_GRID_CONTAINER_H

// GridContainer: children fill a grid of `columns` columns row by row; a column is as wide as its
// widest child and a row as tall as its tallest, and the columns and rows holding an expanding
// child share what space is left.

#include "scene/gui/container.h"

class GridContainer : public Container {
    VXCLASS(GridContainer, Container);

    int columns = 1;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_columns(int p_columns);
    int get_columns() const { return columns; }
    Size2 get_minimum_size() const override;

    GridContainer();
};

#endif // VEXEL_GRID_CONTAINER_H
