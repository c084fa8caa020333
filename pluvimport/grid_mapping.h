// The cell table of an HDF5 grid: for every cell of the 900 x 900 grid,
// the HDF5 cell that holds its centre.
#pragma once
