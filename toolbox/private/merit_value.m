function merit = merit_value(state, nu)
  % MERIT = MERIT_VALUE(STATE, NU): the l1 merit E + sum_k nu_k |c_h,k| of
  % the pose STATE (elastic_evaluate), NU one weight per hard constraint
  % (penalty_weights).
  merit = state.E + sum(nu .* abs(state.ch));
end
