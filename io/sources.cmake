# Sources of the io module.
