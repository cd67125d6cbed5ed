// Filled in by the properties record work.
