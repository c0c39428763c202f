

namespace vorn {
int unlisted() { return 2; }

} // namespace vorn
