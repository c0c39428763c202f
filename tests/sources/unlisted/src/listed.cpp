

namespace vorn {
int listed() { return 1; }

} // namespace vorn
