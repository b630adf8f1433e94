// Compiled by the layer checks with LAYER_HEADER set to one header: it builds exactly when
// the layer it is compiled as may include that header.
#include LAYER_HEADER
