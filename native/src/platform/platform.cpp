// Anchor for the platform library.
