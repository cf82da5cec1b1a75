# The backup address panel of the "backupDomain" dialog.
target_sources(App PRIVATE
  ui/backup_domain/backup_domain_panel.cpp
)
