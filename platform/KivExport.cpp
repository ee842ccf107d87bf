// The node library proper is assembled from the static parts under feature/
// and platform/; this file only gives the shared library a source of its own.
