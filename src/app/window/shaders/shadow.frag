// Casters write depth only; any vertex shader that places a mesh in u_view_projection's
// clip space (the lit one, a skinned one) pairs with this.
void main() {}
