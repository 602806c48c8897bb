function info = newton_log_pose(info, stage, state, nu, r, alpha, tau, corrected)
  % INFO = NEWTON_LOG_POSE(INFO, STAGE, STATE, NU, R, ALPHA, TAU, CORRECTED):
  % one entry of solve_elastic_newton's iteration log for the pose STATE
  % (elastic_evaluate) with its KKT residual R (elastic_kkt).
  info.stage(end+1) = stage;
  info.energy(end+1) = state.E;
  info.merit(end+1) = merit_value(state, nu);
  info.hardNorm(end+1) = r.hard;
  info.dualNorm(end+1) = r.dualNorm;
  info.kkt(end+1) = r.kkt;
  info.stepLength(end+1) = alpha;
  info.tau(end+1) = tau;
  info.correction(end+1) = corrected;
end
