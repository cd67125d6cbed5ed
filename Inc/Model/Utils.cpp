// Filled in by the string file work.
