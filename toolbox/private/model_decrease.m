function [predicted, alpha] = model_decrease(state, dq, yNew, tau, nu, settings)
  % [PREDICTED, ALPHA] = MODEL_DECREASE(STATE, DQ, YNEW, TAU, NU, SETTINGS):
  % the decrease of the l1 merit E + sum_k nu_k |c_h,k| (penalty_weights)
  % that the quadratic model promises for the regularised Newton step DQ
  % (corrected_step with tau in the metric SETTINGS.metric), scaled by ALPHA
  % (turn_bound) so that no body turns by more than SETTINGS.maxTurn.  From the step's own KKT rows
  % ((W + tau M) dq + G_h ynew = -grad, G_h' dq = -c_h),
  %   predicted = -grad' dq - dq' W dq / 2 + sum_k nu_k |c_h,k|,
  %   dq' W dq  = -grad' dq + c_h' ynew - tau dq' M dq,
  % so no product with W is needed.  SETTINGS: cols, maxTurn, metric,
  % regularised.
  alpha = turn_bound(dq, settings.maxTurn);
  linear = -state.grad.' * dq + sum(nu .* abs(state.ch));
  metric = regularisation_norm(dq, settings.metric, settings.regularised, state.G(:, settings.cols.bend));
  curvature = -state.grad.' * dq + state.ch.' * yNew - tau * metric;
  predicted = alpha * linear - alpha ^ 2 * curvature / 2;
end
