// Keeps the library non-empty until its services are built.
namespace win {}
