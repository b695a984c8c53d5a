package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.world.entity.EquipmentSlot;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingEvent;
import net.neoforged.neoforge.event.entity.living.LivingFallEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static boolean wearing(LivingEntity entity) {
        return BuiltInRegistries.ITEM.getKey(entity.getItemBySlot(EquipmentSlot.FEET).getItem()).toString().equals({{ITEM}});
    }

    @SubscribeEvent
    public static void onFall(LivingFallEvent event) {
        if (!wearing(event.getEntity())) {
            return;
        }
        double kept = 1.0 - {{FALLNEGATION}} / 100.0;
        if (kept <= 0.0) {
            event.setCanceled(true);
            return;
        }
        event.setDamageMultiplier((float) (event.getDamageMultiplier() * kept));
    }

    @SubscribeEvent
    public static void onJump(LivingEvent.LivingJumpEvent event) {
        LivingEntity entity = event.getEntity();
        if (!wearing(entity)) {
            return;
        }
        Vec3 motion = entity.getDeltaMovement();
        entity.setDeltaMovement(motion.x, motion.y * {{JUMPBOOST}}, motion.z);
        entity.hurtMarked = true;
    }
}
