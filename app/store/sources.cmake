# The store's sources join here as they land.
