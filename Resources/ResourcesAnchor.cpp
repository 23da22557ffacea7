// The resource library needs one translation unit of its own; the resources
// themselves are compiled in by qt_add_resources and registered at start-up.
namespace kovamir_resources {
int anchor = 0;
}
