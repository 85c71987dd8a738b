"""Stand-in for the host platform package (not part of the deliverables)."""
